// Text controls: a text in a font, colour per state, alignment and padding.
#pragma once

#include <string>

#include "toolkit/controls/control.h"

namespace ui {

class Label : public Control {
 public:
  Label();
  Text16 GetKind() const override { return UI_TEXT("Label"); }

  const Text16& GetText() const { return text_; }
  void SetText(const Text16& text);
  const Text16& GetFont() const { return font_; }
  void SetFont(const Text16& font_id);
  unsigned GetTextStyle() const { return text_style_; }
  const UiRect& GetTextPadding() const { return text_padding_; }
  void SetTextColor(const Text16& colour_name) { text_colors_[0] = colour_name; }

  void SetAttribute(const Text16& name, const Text16& value) override;
  void AppendPaintedTexts(std::vector<std::pair<Text16, Text16>>* texts,
                          Reach reach) const override;

 protected:
  UiSize MeasureContent(UiSize available, SkinContext& ctx) override;
  bool HasHotTextColor() const override;
  void PaintText(Painter& painter, SkinContext& ctx) override;
  // Colour name for the current state with the fallbacks.
  Text16 StateTextColor() const;
  // Progress bars clip their text to the padded rectangle.
  virtual bool ClipTextToPadding() const { return false; }

  Text16 text_;
  Text16 font_;
  unsigned text_style_;
  UiRect text_padding_;
  Text16 text_colors_[4];  // by ControlState
};

}  // namespace ui
