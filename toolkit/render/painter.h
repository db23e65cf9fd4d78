// Drawing primitives of the controls, with GDI+ onto a Surface.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/attr/image_attribute.h"
#include "toolkit/core/geometry.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
class Font;
class StringFormat;
}  // namespace Gdiplus

namespace ui {

class SkinImage;
class Surface;
struct FontInfo;

class Painter {
 public:
  explicit Painter(Surface& surface);
  // Draws only inside `area` (a repaint of part of the surface).
  Painter(Surface& surface, const UiRect& area);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  Surface& surface() { return surface_; }
  Gdiplus::Graphics& graphics() { return *graphics_; }

  // Clip stack: each push intersects with the current clip.
  void PushClip(const UiRect& rect, UiSize round = {});
  void PopClip();
  // False when nothing drawn into `rect` could show inside the current clip.
  bool IsVisible(const UiRect& rect) const { return clip_rects_.back().Intersects(rect); }

  void FillRect(const UiRect& rect, unsigned argb);
  // Draws `image` for a control at `control_rect` by the attribute's source,
  // dest, corner (nine-grid), tiling and fade, times `alpha` (0-255).
  void DrawImage(const UiRect& control_rect, const ImageAttribute& attr, SkinImage& image,
                 int alpha);
  // Draws src of image into dest (stretched; tiled when asked).
  void DrawImageCell(SkinImage& image, const UiRect& dest, const UiRect& src, int alpha,
                     bool xtiled, bool ytiled);
  void DrawBorder(const UiRect& rect, int width, unsigned argb, UiSize round);
  void DrawSideBorders(const UiRect& rect, const UiRect& widths, unsigned argb);
  void DrawText(const UiRect& rect, const std::wstring& text, const FontInfo* font, unsigned argb,
                unsigned style);
  // Copies a GDI-drawn scratch surface (whose alpha bytes GDI left at 0) into
  // the surface at `dest` with alpha 255, inside the current clip rectangle.
  void BlitOpaque(const Surface& scratch, const UiRect& dest);

 private:
  Surface& surface_;
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
  std::unique_ptr<Gdiplus::Graphics> graphics_;
  // Copies an opaque part of a decoded image drawn at its own size straight
  // into the surface; false (nothing drawn) where that would differ from the
  // library's drawing.
  bool CopyOpaque(const SkinImage& image, const UiRect& dest, const UiRect& src);

  std::vector<UiRect> clip_rects_;
  std::vector<bool> clip_is_rect_;  // no rounded clip at this depth or above
  std::vector<int> clip_states_;
};

// The text format shared by drawing and measuring.
void MakeStringFormat(Gdiplus::StringFormat* format, unsigned style);
// The GDI+ font of a font record (the default GUI font when null).
Gdiplus::Font* FontForDrawing(const FontInfo* font, HDC dc);

}  // namespace ui
