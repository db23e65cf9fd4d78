// What controls need from their surroundings to measure and paint: text
// measuring, images, colours and fonts. The window provides the real one
// (GDI+ and the skin); layout tests provide a fixed-width measurer.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/geometry.h"
#include "toolkit/core/text16.h"

namespace ui {

class SkinImage;
struct FontInfo;

class SkinContext {
 public:
  virtual ~SkinContext() = default;
  // Size of `text` drawn with font `font_id` and TextStyle `style`;
  // `max_width` limits the width of multi-line text (< 0: no limit).
  virtual UiSize MeasureText(const Text16& text, const Text16& font_id, unsigned style,
                             int max_width) = 0;
  // Image named in a layout (relative to the window's skin folder); null when
  // it is missing or cannot be decoded.
  virtual std::shared_ptr<SkinImage> LoadImage(const Text16& file) = 0;
  // ARGB of a colour name; 0 = no colour.
  virtual unsigned GetColor(const Text16& name) = 0;
  // Font of `id` (empty: the default font); null when unknown.
  virtual const FontInfo* GetFont(const Text16& id) = 0;
};

}  // namespace ui
