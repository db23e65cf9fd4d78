/*
 * Implements a text control that sizes itself to its text and paints it in a colour chosen by
 * state. Attributes and setters fill the text, font, style bits, padding and per-state colour
 * names; changes that affect the measured size also drop the cached estimate, so that
 * MeasureContent runs again. Painting resolves the colour names through the skin context, blends
 * normal and hot while the hot fade runs, and then applies the control's opacity.
 */
#include "toolkit/controls/label.h"

#include <algorithm>

#include "toolkit/attr/text_style.h"
#include "toolkit/attr/value_syntax.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/render/painter.h"
#include "toolkit/skin/global_manager.h"

namespace ui {

namespace {

// Relies on the declaration order of ControlState, kNormal = 0 to kDisabled = 3, matching the four
// entries of text_colors_.
int StateIndex(ControlState state) { return static_cast<int>(state); }

// Blends each 8-bit channel, alpha included, on its own: `alpha` 0 gives `from`, 255 gives `to`.
// The channels are ints because the difference may be negative: 200 to 100 at alpha 51 is 200 +
// (-100 * 51 / 255) = 180.
unsigned BlendArgb(unsigned from, unsigned to, int alpha) {
  unsigned out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = (from >> shift) & 0xFF;
    const int b = (to >> shift) & 0xFF;
    out |= static_cast<unsigned>(a + (b - a) * alpha / 255) << shift;
  }
  return out;
}

}  // namespace

// Hot and pushed colours start empty, which StateTextColor reads as "not set" and HasHotTextColor
// as "no hot fade for the text".
Label::Label() : text_style_(kTextLeft | kTextTop | kTextSingleLine | kTextEndEllipsis) {
  fixed_width_ = kLengthAuto;
  fixed_height_ = kLengthAuto;
  const SkinResources& skin = GlobalManager::Skin();
  text_colors_[StateIndex(ControlState::kNormal)] = skin.default_text_color();
  text_colors_[StateIndex(ControlState::kDisabled)] = skin.default_disabled_text_color();
}

void Label::SetText(const Text16& text) {
  if (text_ == text) return;
  text_ = text;
  // With both lengths fixed or stretched the text cannot change the size, so a repaint is enough.
  if (fixed_width_ == kLengthAuto || fixed_height_ == kLengthAuto) InvalidateEstimate();
  Invalidate();
  NotifyAccessible(EVENT_OBJECT_NAMECHANGE);
}

void Label::SetFont(const Text16& font_id) {
  font_ = font_id;
  InvalidateEstimate();
  Invalidate();
}

void Label::SetAttribute(const Text16& name, const Text16& value) {
  if (name == UI_TEXT("text")) {
    SetText(value);
  } else if (name == UI_TEXT("font")) {
    SetFont(value);
  } else if (name == UI_TEXT("align")) {
    text_style_ = ApplyAlignWords(text_style_, value);
  } else if (name == UI_TEXT("textpadding")) {
    text_padding_ = ParseRectList(value);
    InvalidateEstimate();
  } else if (name == UI_TEXT("normaltextcolor")) {
    text_colors_[StateIndex(ControlState::kNormal)] = value;
  } else if (name == UI_TEXT("hottextcolor")) {
    text_colors_[StateIndex(ControlState::kHot)] = value;
  } else if (name == UI_TEXT("pushedtextcolor")) {
    text_colors_[StateIndex(ControlState::kPushed)] = value;
  } else if (name == UI_TEXT("disabledtextcolor")) {
    text_colors_[StateIndex(ControlState::kDisabled)] = value;
  } else if (name == UI_TEXT("endellipsis")) {
    text_style_ = ParseBool(value) ? (text_style_ | kTextEndEllipsis)
                                   : (text_style_ & ~static_cast<unsigned>(kTextEndEllipsis));
  } else if (name == UI_TEXT("singleline")) {
    text_style_ = ParseBool(value) ? (text_style_ | kTextSingleLine)
                                   : (text_style_ & ~static_cast<unsigned>(kTextSingleLine));
    // The flag decides whether MeasureContent limits the width, so an earlier estimate no longer
    // holds.
    InvalidateEstimate();
  } else {
    Control::SetAttribute(name, value);
  }
}

bool Label::HasHotTextColor() const {
  return !text_colors_[StateIndex(ControlState::kHot)].empty();
}

// Returns the text size plus padding, but 0 x 0 without padding for an empty text. Multi-line text
// wraps inside the padding: a fixed width of 100 with side paddings of 5 measures at 90.
UiSize Label::MeasureContent(UiSize available, SkinContext& ctx) {
  if (text_.empty()) return {0, 0};
  int max_width = -1;
  if (!(text_style_ & kTextSingleLine)) {
    const int outer = fixed_width_ > 0 ? fixed_width_ : available.cx;
    max_width = outer - text_padding_.left - text_padding_.right;
    // A negative limit would mean "no limit" to MeasureText, so padding wider than the control
    // must stop at 0.
    if (max_width < 0) max_width = 0;
  }
  const UiSize text = ctx.MeasureText(text_, font_, text_style_, max_width);
  return {text.cx + text_padding_.left + text_padding_.right,
          text.cy + text_padding_.top + text_padding_.bottom};
}

// Pushed falls back to hot and then to normal; hot and disabled fall back straight to normal.
Text16 Label::StateTextColor() const {
  const auto& normal = text_colors_[StateIndex(ControlState::kNormal)];
  const auto& hot = text_colors_[StateIndex(ControlState::kHot)];
  const auto& pushed = text_colors_[StateIndex(ControlState::kPushed)];
  const auto& disabled = text_colors_[StateIndex(ControlState::kDisabled)];
  switch (state_) {
    case ControlState::kPushed:
      return !pushed.empty() ? pushed : !hot.empty() ? hot : normal;
    case ControlState::kHot:
      return !hot.empty() ? hot : normal;
    case ControlState::kDisabled:
      return !disabled.empty() ? disabled : normal;
    case ControlState::kNormal:
      break;
  }
  return normal;
}

// Uses the same empty-text test as PaintText, so a label that draws no text reports none.
void Label::AppendPaintedTexts(std::vector<std::pair<Text16, Text16>>* texts, Reach) const {
  if (!text_.empty()) texts->emplace_back(font_, text_);
}

void Label::PaintText(Painter& painter, SkinContext& ctx) {
  if (text_.empty()) return;
  unsigned argb = ctx.GetColor(StateTextColor());
  // Normal counts as well as hot, because the fade also shows while the state is already normal
  // and hot_alpha() is still above 0.
  const bool fade = (state_ == ControlState::kNormal || state_ == ControlState::kHot) &&
                    HasHotTextColor() && hot_alpha() < 255;
  if (fade) {
    // Between the normal and the hot colour while the hot look fades.
    const unsigned normal = ctx.GetColor(text_colors_[StateIndex(ControlState::kNormal)]);
    const unsigned hot = ctx.GetColor(text_colors_[StateIndex(ControlState::kHot)]);
    // A hot name that resolves to 0 (no colour) keeps the normal colour instead of fading towards
    // transparent.
    argb = BlendArgb(normal, hot ? hot : normal, hot_alpha());
  }
  if (!argb) return;
  // Scales the colour's own alpha by the control's: 255 with alpha_ 128 gives 128.
  int a = static_cast<int>(argb >> 24) * alpha_ / 255;
  if (a >= 255) a = 254;  // full opacity is drawn as 254 on layered windows
  argb = (argb & 0x00FFFFFF) | (static_cast<unsigned>(a) << 24);
  const UiRect text_rect = pos_.Deflated(text_padding_);
  // Text that ends in an ellipsis stays between the side paddings, where the
  // frame of a box usually is: Wine's drawing library does not trim, so a
  // line too long would otherwise run over the frame.
  const bool trimmed = (text_style_ & kTextEndEllipsis) != 0;
  const bool clip = ClipTextToPadding() || trimmed;
  if (clip) {
    // ClipTextToPadding limits all four sides; an ellipsis alone limits only left and right and
    // leaves the control's full height.
    painter.PushClip(ClipTextToPadding()
                         ? text_rect
                         : UiRect{text_rect.left, pos_.top, text_rect.right, pos_.bottom});
  }
  painter.DrawText(text_rect, text_, ctx.GetFont(font_), argb, text_style_);
  if (clip) painter.PopClip();
}

}  // namespace ui
