// What controls need from their surroundings to measure and paint: text
// measuring, images, colours and fonts. The window provides the real one
// (GDI+ and the skin); layout tests provide a fixed-width measurer.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/geometry.h"

namespace ui {

class SkinImage;
struct FontInfo;

class SkinContext {
 public:
  virtual ~SkinContext() = default;
  // Size of `text` drawn with font `font_id` and TextStyle `style`;
  // `max_width` limits the width of multi-line text (< 0: no limit).
  virtual UiSize MeasureText(const std::wstring& text, const std::wstring& font_id, unsigned style,
                             int max_width) = 0;
  // Image named in a layout (relative to the window's skin folder); null when
  // it is missing or cannot be decoded.
  virtual std::shared_ptr<SkinImage> LoadImage(const std::wstring& file) = 0;
  // ARGB of a colour name; 0 = no colour.
  virtual unsigned GetColor(const std::wstring& name) = 0;
  // Font of `id` (empty: the default font); null when unknown.
  virtual const FontInfo* GetFont(const std::wstring& id) = 0;
};

}  // namespace ui
