// Progress: a bar filled in proportion to a value between min and max.
#pragma once

#include "toolkit/controls/label.h"

namespace ui {

class Progress : public Label {
 public:
  Progress();
  std::wstring GetKind() const override { return L"Progress"; }

  double GetValue() const { return value_; }
  void SetValue(double value);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  void SetMinValue(int min_value);
  void SetMaxValue(int max_value);

  // Moves max to min + 1 when min is not below it and clamps the value, as
  // done before every paint; then the filled part of `rect`.
  UiRect FilledRect(const UiRect& rect);

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  void PaintStateImages(Painter& painter, SkinContext& ctx) override;
  bool ClipTextToPadding() const override { return true; }

 private:
  // The filled width (horizontal) or the unfilled height (vertical) for `value`
  // in the current rectangle, as FilledRect computes it.
  int FillLength(double value) const;

  bool horizontal_ = true;
  int min_ = 0;
  int max_ = 100;
  double value_ = 0;
  bool stretch_fore_ = true;
  std::wstring progress_color_;
  ImageSlot progress_image_;
};

}  // namespace ui
