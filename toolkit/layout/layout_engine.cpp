/*
 * Turns a container's rectangle into rectangles for its children, and estimates the size a
 * container needs from theirs. ArrangeChildren takes off the padding, then either offers each
 * visible child the whole inner area or hands the list to ArrangeStack, which serves both
 * directions through Axis. A child is measured with EstimateSize before it is placed with Arrange,
 * and nothing is kept here between calls.
 */
#include "toolkit/layout/layout_engine.h"

#include <algorithm>


namespace ui {

namespace {

// The maximum is applied last, so it wins over a larger minimum: Clamp(50, 80, 60) gives 60. A
// negative minimum is ignored.
int Clamp(int length, int min_length, int max_length) {
  if (min_length >= 0 && length < min_length) length = min_length;
  if (length > max_length) length = max_length;
  return length;
}

// One axis view of a child, so that VBox and HBox share one algorithm:
// "main" runs along the stacking direction, "cross" across it.
struct Axis {
  bool vertical;
  int Main(UiSize s) const { return vertical ? s.cy : s.cx; }
  int Cross(UiSize s) const { return vertical ? s.cx : s.cy; }
  int MainBefore(const UiRect& m) const { return vertical ? m.top : m.left; }
  int MainAfter(const UiRect& m) const { return vertical ? m.bottom : m.right; }
  int CrossBefore(const UiRect& m) const { return vertical ? m.left : m.top; }
  int CrossAfter(const UiRect& m) const { return vertical ? m.right : m.bottom; }
  int MinMain(const LayoutItem& c) const { return vertical ? c.GetMinHeight() : c.GetMinWidth(); }
  int MaxMain(const LayoutItem& c) const { return vertical ? c.GetMaxHeight() : c.GetMaxWidth(); }
  int MinCross(const LayoutItem& c) const { return vertical ? c.GetMinWidth() : c.GetMinHeight(); }
  int MaxCross(const LayoutItem& c) const { return vertical ? c.GetMaxWidth() : c.GetMaxHeight(); }
  UiSize Make(int main, int cross) const {
    return vertical ? UiSize{cross, main} : UiSize{main, cross};
  }
  bool CrossCentred(const LayoutItem& c) const {
    return vertical ? c.GetHorAlign() == HorAlign::kCenter : c.GetVerAlign() == VerAlign::kCenter;
  }
  // Right of a VBox, bottom of an HBox.
  bool CrossAtEnd(const LayoutItem& c) const {
    return vertical ? c.GetHorAlign() == HorAlign::kRight : c.GetVerAlign() == VerAlign::kBottom;
  }
};

// Geometry values are held within +-kNoMaxLength when read, but a box may
// stack any number of children: their sums are taken in 64 bits and held in
// the same range, so that no position or size leaves int.
using Sum = long long;

// Saturates where a plain cast could wrap: a sum of 12000000 comes back as 9999999.
int HeldLength(Sum value) {
  if (value > kNoMaxLength) return kNoMaxLength;
  if (value < -kNoMaxLength) return -kNoMaxLength;
  return static_cast<int>(value);
}

bool IsStacked(const LayoutItem& child) { return child.IsVisible() && !child.IsFloat(); }

// Works in two passes: the first adds up what children, margins and gaps use and counts the
// stretching children, the second shares out the rest and places each child. With a length of 101,
// a gap of 10, no margins, one child of 30 and two stretching ones, fixed is 50, share is 25 and
// extra is 1, so the stretching children get 26 and 25.
void ArrangeStack(const LayoutChildren& children, int gap, const UiRect& inner, const Axis& axis,
                  SkinContext& ctx) {
  const UiSize inner_size{inner.Width(), inner.Height()};
  const int main_total = axis.Main(inner_size);
  const int cross_total = axis.Cross(inner_size);

  Sum fixed = 0;
  int stretching = 0;
  int stacked = 0;
  for (int i = 0; i < children.GetCount(); ++i) {
    LayoutItem* child = &children.LayoutChildAt(i);
    if (!IsStacked(*child)) continue;
    const UiSize estimate = child->EstimateSize(inner_size, ctx);
    const UiRect& margin = child->GetMargin();
    const int main = axis.Main(estimate);
    // Tested before clamping, since a minimum of 0 or more would turn the marker -1 into an
    // ordinary length.
    if (main == kLengthStretch) {
      ++stretching;
    } else {
      fixed += Clamp(main, axis.MinMain(*child), axis.MaxMain(*child));
    }
    fixed += axis.MainBefore(margin) + axis.MainAfter(margin);
    ++stacked;
  }
  if (stacked > 0) fixed += Sum{stacked - 1} * gap;
  // When the fixed lengths already overfill the box, the share is zero rather than negative, and
  // extra comes out negative, so no spare pixels are handed out.
  const int share = stretching > 0 ? HeldLength(std::max<Sum>(0, (main_total - fixed) / stretching)) : 0;
  Sum extra = main_total - Sum{stretching} * share - fixed;

  const int main_start = axis.vertical ? inner.top : inner.left;
  const int cross_start = axis.vertical ? inner.left : inner.top;
  Sum cursor = main_start;
  Sum remaining = main_total;
  for (int i = 0; i < children.GetCount(); ++i) {
    LayoutItem* child = &children.LayoutChildAt(i);
    if (!child->IsVisible()) continue;
    // A floating child is offered the whole inner area and leaves cursor and remaining alone, so
    // its stacked siblings are placed as if it were absent.
    if (child->IsFloat()) {
      child->Arrange(PlaceInArea(*child, inner, ctx), ctx);
      continue;
    }
    const UiRect& margin = child->GetMargin();
    // The leading margin comes off first, so the child is measured against what is left after the
    // earlier children and that margin.
    remaining -= axis.MainBefore(margin);
    const UiSize estimate =
        child->EstimateSize(axis.Make(HeldLength(remaining), cross_total), ctx);
    int main = axis.Main(estimate);
    if (main == kLengthStretch) {
      main = share;
      if (extra > 0) {
        ++main;
        --extra;
      }
    }
    main = Clamp(main, axis.MinMain(*child), axis.MaxMain(*child));
    int cross = axis.Cross(estimate);
    if (cross == kLengthStretch) {
      cross = std::max(0, cross_total - axis.CrossBefore(margin) - axis.CrossAfter(margin));
    }
    cross = Clamp(cross, axis.MinCross(*child), axis.MaxCross(*child));

    int cross_pos = cross_start + axis.CrossBefore(margin);
    if (axis.CrossCentred(*child)) {
      // Centres between the margins: with 100 across, a leading margin of 10, none after and a
      // child of 40, the offset is (10 + 100 - 0 - 40) / 2 = 35.
      cross_pos = cross_start +
                  (axis.CrossBefore(margin) + cross_total - axis.CrossAfter(margin) - cross) / 2;
    } else if (axis.CrossAtEnd(*child)) {
      cross_pos = cross_start + cross_total - axis.CrossAfter(margin) - cross;
    }
    const int main_pos = HeldLength(cursor + axis.MainBefore(margin));
    const UiRect rect = axis.vertical
                            ? UiRect{cross_pos, main_pos, cross_pos + cross, main_pos + main}
                            : UiRect{main_pos, cross_pos, main_pos + main, cross_pos + cross};
    child->Arrange(rect, ctx);
    cursor += Sum{axis.MainBefore(margin)} + main + axis.MainAfter(margin) + gap;
    remaining -= Sum{main} + axis.MainAfter(margin) + gap;
  }
}

}  // namespace

// A stretched side fills the space left by the margins; minimum and maximum apply only to an
// estimated side. In an area from 0 to 100 with a left margin of 10, a child 40 wide starts at 10,
// at 35 when centred or at 60 when right-aligned.
UiRect PlaceInArea(LayoutItem& child, const UiRect& area, SkinContext& ctx) {
  const UiRect space = area.Deflated(child.GetMargin());
  const UiSize estimate = child.EstimateSize({space.Width(), space.Height()}, ctx);
  int width = estimate.cx == kLengthStretch
                  ? space.Width()
                  : Clamp(estimate.cx, child.GetMinWidth(), child.GetMaxWidth());
  int height = estimate.cy == kLengthStretch
                   ? space.Height()
                   : Clamp(estimate.cy, child.GetMinHeight(), child.GetMaxHeight());
  // Margins larger than the area make the space negative; a stretched child then gets an empty
  // rectangle, not an inverted one.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  int x = space.left;
  if (child.GetHorAlign() == HorAlign::kCenter) x = space.left + (space.Width() - width) / 2;
  if (child.GetHorAlign() == HorAlign::kRight) x = space.right - width;
  int y = space.top;
  if (child.GetVerAlign() == VerAlign::kCenter) y = space.top + (space.Height() - height) / 2;
  if (child.GetVerAlign() == VerAlign::kBottom) y = space.bottom - height;
  return {x, y, x + width, y + height};
}

void ArrangeChildren(const LayoutChildren& children, const BoxRules& rules, const UiRect& rect,
                     SkinContext& ctx) {
  const UiRect inner = rect.Deflated(rules.padding);
  switch (rules.layout) {
    case BoxLayout::kOverlay:
      for (int i = 0; i < children.GetCount(); ++i) {
        LayoutItem* child = &children.LayoutChildAt(i);
        if (child->IsVisible()) child->Arrange(PlaceInArea(*child, inner, ctx), ctx);
      }
      break;
    case BoxLayout::kVertical:
      ArrangeStack(children, rules.child_margin, inner, Axis{true}, ctx);
      break;
    case BoxLayout::kHorizontal:
      ArrangeStack(children, rules.child_margin, inner, Axis{false}, ctx);
      break;
  }
}

// Stacking adds lengths along its direction and takes the largest across it; an overlay takes the
// largest of both. Without margins, children of 50 by 20 and 80 by 30 in a vertical box with a gap
// of 5 and a padding of 4 on each side need 88 by 63.
UiSize EstimateBoxContent(const LayoutChildren& children, const BoxRules& rules, UiSize available,
                          SkinContext& ctx) {
  const UiRect& padding = rules.padding;
  Sum width = 0;
  Sum height = 0;
  int stacked = 0;
  for (int i = 0; i < children.GetCount(); ++i) {
    LayoutItem* child = &children.LayoutChildAt(i);
    if (!IsStacked(*child)) continue;
    const UiSize s = child->EstimateSize(available, ctx);
    const UiRect& m = child->GetMargin();
    // A stretching side is -1 and counts as zero here, so on that side the child contributes just
    // its margins.
    const Sum w = Sum{std::max(0, s.cx)} + m.left + m.right;
    const Sum h = Sum{std::max(0, s.cy)} + m.top + m.bottom;
    switch (rules.layout) {
      case BoxLayout::kVertical:
        width = std::max(width, w);
        height += h;
        break;
      case BoxLayout::kHorizontal:
        width += w;
        height = std::max(height, h);
        break;
      case BoxLayout::kOverlay:
        width = std::max(width, w);
        height = std::max(height, h);
        break;
    }
    ++stacked;
  }
  if (stacked > 1 && rules.layout == BoxLayout::kVertical)
    height += Sum{stacked - 1} * rules.child_margin;
  if (stacked > 1 && rules.layout == BoxLayout::kHorizontal)
    width += Sum{stacked - 1} * rules.child_margin;
  return {HeldLength(width + padding.left + padding.right),
          HeldLength(height + padding.top + padding.bottom)};
}

}  // namespace ui
