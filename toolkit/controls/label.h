// Text controls: a text in a font, colour per state, alignment and padding.
#pragma once

#include <string>

#include "toolkit/controls/control.h"

namespace ui {

class Label : public Control {
 public:
  Label();
  std::wstring GetKind() const override { return L"Label"; }

  const std::wstring& GetText() const { return text_; }
  void SetText(const std::wstring& text);
  const std::wstring& GetFont() const { return font_; }
  void SetFont(const std::wstring& font_id);
  unsigned GetTextStyle() const { return text_style_; }
  const UiRect& GetTextPadding() const { return text_padding_; }
  void SetTextColor(const std::wstring& colour_name) { text_colors_[0] = colour_name; }

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  UiSize MeasureContent(UiSize available, SkinContext& ctx) override;
  bool HasHotTextColor() const override;
  void PaintText(Painter& painter, SkinContext& ctx) override;
  // Colour name for the current state with the fallbacks.
  std::wstring StateTextColor() const;
  // Progress bars clip their text to the padded rectangle.
  virtual bool ClipTextToPadding() const { return false; }

  std::wstring text_;
  std::wstring font_;
  unsigned text_style_;
  UiRect text_padding_;
  std::wstring text_colors_[4];  // by ControlState
};

}  // namespace ui
