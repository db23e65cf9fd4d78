// Layout files (UTF-8) built into a control tree and laid out in the window's
// size with a fixed-width text measurer. Every arranged rectangle must have a
// non-negative size (where the maxima are not negative), children of VBox and
// HBox follow one another exactly as the stacking rule says, and a stretched
// length fills the parent's inner rectangle minus the margins.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_text.h"
#include "toolkit/attr/value_syntax.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/label.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/xml/xml_document.h"

namespace {

// 7 x 16 pixels a character; multi-line text wraps at `max_width`.
class FixedWidthMeasurer : public ui::SkinContext {
 public:
  ui::UiSize MeasureText(const ui::Text16& text, const ui::Text16&, unsigned,
                         int max_width) override {
    const int width = static_cast<int>(std::min<size_t>(text.size(), 100000)) * 7;
    if (max_width < 7 || width <= max_width) return {width, 16};
    const int per_line = max_width / 7;
    const int lines = (width / 7 + per_line - 1) / per_line;
    return {per_line * 7, lines * 16};
  }
  std::shared_ptr<ui::SkinImage> LoadImage(const ui::Text16&) override { return nullptr; }
  unsigned GetColor(const ui::Text16&) override { return 0; }
  const ui::FontInfo* GetFont(const ui::Text16&) override { return nullptr; }
};

// Control kinds that lay out without a window: text controls as labels.
std::unique_ptr<ui::Control> Create(const ui::Text16& name) {
  if (name == u"VBox") return std::make_unique<ui::VBox>();
  if (name == u"HBox") return std::make_unique<ui::HBox>();
  if (name == u"Box") return std::make_unique<ui::Box>();
  if (name == u"Label" || name == u"Button" || name == u"CheckBox" || name == u"Progress") {
    return std::make_unique<ui::Label>();
  }
  if (name == u"Control" || name == u"RichEdit") return std::make_unique<ui::Control>();
  return nullptr;
}

std::unique_ptr<ui::Control> Build(const ui::XmlElement& element, int depth) {
  std::unique_ptr<ui::Control> control = Create(element.name);
  if (!control) return nullptr;
  for (const auto& attr : element.attributes) control->SetAttribute(attr.name, attr.value);
  if (control->IsContainer() && depth < 64) {
    for (const auto& child : element.children) {
      if (auto built = Build(*child, depth + 1)) {
        static_cast<ui::Box*>(control.get())->Add(std::move(built));
      }
    }
  }
  return control;
}

bool NonNegative(const ui::UiRect& r) {
  return r.left >= 0 && r.top >= 0 && r.right >= 0 && r.bottom >= 0;
}

std::string Show(const ui::Control& c) {
  const ui::UiRect& p = c.GetPos();
  return fuzz::Utf16To8(c.GetKind()) + " \"" + fuzz::Utf16To8(c.GetName()) + "\" at " +
         std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right) +
         "," + std::to_string(p.bottom);
}

// A stretched length that no minimum or maximum changes fills the space.
bool FillsFreely(int space, int min_length, int max_length) {
  return space >= 0 && min_length <= space && max_length >= space;
}

void CheckBox(ui::Box& box, ui::SkinContext& ctx) {
  const ui::UiRect inner = box.GetPos().Deflated(box.GetPadding());
  const bool vertical = box.layout() == ui::BoxLayout::kVertical;
  const bool stacked_layout = box.layout() != ui::BoxLayout::kOverlay;
  const int gap = box.GetChildMargin();
  bool have_previous = false;
  bool beyond = false;  // the stack has run past the largest length
  long long expected_start = 0;  // where the next stacked child's margin box begins
  for (const auto& child : box.children()) {
    if (!child->IsVisible()) continue;
    const ui::UiRect& pos = child->GetPos();
    const ui::UiRect& m = child->GetMargin();
    const std::string shown = Show(*child) + " in " + Show(box);
    if (child->GetMaxWidth() >= 0) FUZZ_CHECK(pos.Width() >= 0, shown);
    if (child->GetMaxHeight() >= 0) FUZZ_CHECK(pos.Height() >= 0, shown);
    if (!NonNegative(m)) continue;

    const ui::UiSize estimate =
        child->EstimateSize({inner.Width(), inner.Height()}, ctx);  // cached: no change
    const bool stacked = stacked_layout && !child->IsFloat();
    // Across a stack, and both ways in an overlay: a stretched length fills
    // the inner rectangle minus the margins.
    const int space_w = inner.Width() - m.left - m.right;
    const int space_h = inner.Height() - m.top - m.bottom;
    if ((!stacked || vertical) && estimate.cx == ui::kLengthStretch &&
        FillsFreely(space_w, child->GetMinWidth(), child->GetMaxWidth())) {
      FUZZ_CHECK(pos.left == inner.left + m.left && pos.right == inner.right - m.right, shown);
    }
    if ((!stacked || !vertical) && estimate.cy == ui::kLengthStretch &&
        FillsFreely(space_h, child->GetMinHeight(), child->GetMaxHeight())) {
      FUZZ_CHECK(pos.top == inner.top + m.top && pos.bottom == inner.bottom - m.bottom, shown);
    }
    // Along a stack: each child starts where the one before it ended, plus
    // margins and the gap.
    if (stacked && !beyond) {
      const int before = vertical ? m.top : m.left;
      const int after = vertical ? m.bottom : m.right;
      const int start = vertical ? pos.top : pos.left;
      const int end = vertical ? pos.bottom : pos.right;
      if (!have_previous) expected_start = vertical ? inner.top : inner.left;
      const long long wanted = expected_start + before;
      if (wanted > ui::kNoMaxLength || wanted < -ui::kNoMaxLength) {
        // Beyond the largest length positions are held there; the rest of
        // the stack lies off any screen.
        FUZZ_CHECK(start == (wanted > 0 ? ui::kNoMaxLength : -ui::kNoMaxLength), shown);
        beyond = true;
        continue;
      }
      FUZZ_CHECK(start == wanted, shown);
      expected_start = static_cast<long long>(end) + after + gap;
      have_previous = true;
    }
  }
}

void CheckTree(ui::Control& control, ui::SkinContext& ctx) {
  if (!control.IsContainer()) return;
  auto& box = static_cast<ui::Box&>(control);
  CheckBox(box, ctx);
  for (const auto& child : box.children()) {
    if (child->IsVisible()) CheckTree(*child, ctx);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::XmlDocument doc;
  if (!doc.Parse(fuzz::Utf8To16(data, size))) return 0;
  const ui::XmlElement* root = doc.root();
  ui::UiSize window{600, 400};
  if (root->name == u"Window") {
    if (root->HasAttribute(u"size")) window = ui::ParseSizePair(root->Attribute(u"size"));
    if (root->children.empty()) return 0;
    root = root->children.front().get();
  }
  window.cx = std::clamp(window.cx, 0, 4000);
  window.cy = std::clamp(window.cy, 0, 4000);
  std::unique_ptr<ui::Control> tree = Build(*root, 0);
  if (!tree) return 0;
  FixedWidthMeasurer ctx;
  tree->Arrange({0, 0, window.cx, window.cy}, ctx);
  CheckTree(*tree, ctx);
  return 0;
}
