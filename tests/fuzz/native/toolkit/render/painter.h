// Native stand-in for the GDI+ painter: fuzzed trees are laid out, not drawn.
#pragma once

#include "toolkit/attr/image_attribute.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/text16.h"

namespace ui {

class SkinImage;
struct FontInfo;

class Painter {
 public:
  bool IsVisible(const UiRect&) const { return true; }
  void PushClip(const UiRect&, UiSize = {}) {}
  void PopClip() {}
  void FillRect(const UiRect&, unsigned) {}
  void DrawImage(const UiRect&, const ImageAttribute&, SkinImage&, int) {}
  void DrawBorder(const UiRect&, int, unsigned, UiSize) {}
  void DrawSideBorders(const UiRect&, const UiRect&, unsigned) {}
  void DrawText(const UiRect&, const Text16&, const FontInfo*, unsigned, unsigned) {}
};

}  // namespace ui
