/*
 * Draws a bar whose filled part is proportional to a value between two limits, growing from the
 * left or from the bottom. The setters store a number and ask for a redraw; painting calls
 * FilledRect, which first corrects the limits and the value, then colours that part and lays the
 * image over it. SetValue uses FillLength, the same arithmetic without the writes, to skip
 * needless redraws.
 */
#include "toolkit/controls/progress.h"

#include "toolkit/attr/text_style.h"
#include "toolkit/attr/value_syntax.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/render/painter.h"

namespace ui {

Progress::Progress() {
  fixed_width_ = kLengthAuto;
  fixed_height_ = 12;
  text_style_ = kTextCenter | kTextTop | kTextSingleLine;
}

void Progress::SetValue(double value) {
  if (value == value_) return;
  // A value that moves the fill by less than a pixel changes nothing on screen.
  const bool same_fill = !pos_.IsEmpty() && FillLength(value) == FillLength(value_);
  value_ = value;
  if (!same_fill) Invalidate();
  // Sent even when the redraw is skipped, since the number has changed although the pixels have
  // not.
  NotifyAccessible(EVENT_OBJECT_VALUECHANGE);
}

void Progress::SetMinValue(int min_value) {
  if (min_value == min_) return;
  min_ = min_value;
  Invalidate();
}

void Progress::SetMaxValue(int max_value) {
  if (max_value == max_) return;
  max_ = max_value;
  Invalidate();
}

// With 200 pixels, limits 0 and 100 and value 25 this gives 50 when horizontal and 200 * 75 / 100
// = 150 when vertical. Crossed limits are corrected in locals only, as the method is const.
int Progress::FillLength(double value) const {
  const int max = min_ >= max_ ? min_ + 1 : max_;
  const double v = value < min_ ? min_ : value > max ? max : value;
  const double range = static_cast<double>(max - min_);
  if (horizontal_) return static_cast<int>(pos_.Width() * (v - min_) / range);
  return static_cast<int>(pos_.Height() * (max - v) / range);
}

void Progress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"hor") {
    horizontal_ = ParseBool(value);
  } else if (name == L"min") {
    SetMinValue(ParseInteger(value));
  } else if (name == L"max") {
    SetMaxValue(ParseInteger(value));
  } else if (name == L"value") {
    SetValue(ParseInteger(value));
  } else if (name == L"progressimage") {
    progress_image_.Set(value);
  } else if (name == L"isstretchfore") {
    stretch_fore_ = ParseBool(value);
  } else if (name == L"progresscolor") {
    progress_color_ = TrimLeadingBlanks(value);
  } else {
    Label::SetAttribute(name, value);
  }
}

UiRect Progress::FilledRect(const UiRect& rect) {
  // These corrections are stored, so GetValue and GetMaxValue return the corrected numbers after a
  // paint.
  if (min_ >= max_) max_ = min_ + 1;
  if (value_ < min_) value_ = min_;
  if (value_ > max_) value_ = max_;
  const double range = static_cast<double>(max_ - min_);
  UiRect fill = rect;
  if (horizontal_) {
    fill.right = rect.left + static_cast<int>(rect.Width() * (value_ - min_) / range);
  } else {
    fill.top = rect.top + static_cast<int>(rect.Height() * (max_ - value_) / range);
  }
  return fill;
}

void Progress::PaintStateImages(Painter& painter, SkinContext& ctx) {
  const UiRect fill = FilledRect(pos_);
  if (!progress_color_.empty()) {
    if (const unsigned argb = ctx.GetColor(progress_color_)) painter.FillRect(fill, argb);
  }
  if (!progress_image_.IsSet() || fill.IsEmpty()) return;
  SkinImage* image = progress_image_.Load(ctx);
  if (!image) return;
  ImageAttribute attr = progress_image_.attr;
  attr.dest = fill.Offset(-pos_.left, -pos_.top);
  attr.dest_count = 4;
  if (!stretch_fore_) {
    // The source rectangle equals the target one, so the image is cut to the fill instead of being
    // squeezed into it.
    attr.source = attr.dest;
    attr.source_count = 4;
  }
  painter.DrawImage(pos_, attr, *image, alpha_);
}

}  // namespace ui
