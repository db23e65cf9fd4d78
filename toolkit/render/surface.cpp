/*
 * Keeps a memory DC with a 32-bit DIB section selected into it, so drawing through the DC and
 * writes through the pixel pointer reach the same memory. A width or height of zero or less leaves
 * every handle null.
 */
#include "toolkit/render/surface.h"

#include <cstring>

namespace ui {

Surface::Surface(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_) return;
  pixels_ = static_cast<uint32_t*>(bits);
  old_bitmap_ = SelectObject(dc_, bitmap_);
  Clear();
}

Surface::~Surface() {
  // A bitmap can't be deleted while it is selected into a DC, so the original goes back first.
  if (dc_ && old_bitmap_) SelectObject(dc_, old_bitmap_);
  if (bitmap_) DeleteObject(bitmap_);
  if (dc_) DeleteDC(dc_);
}

void Surface::Clear() {
  if (pixels_) memset(pixels_, 0, static_cast<size_t>(width_) * height_ * 4);
}

void Surface::Clear(const UiRect& rect) {
  // On a 100 x 50 surface, {-10, 40, 20, 60} becomes {0, 40, 20, 50}.
  const UiRect area = rect.Intersect({0, 0, width_, height_});
  if (!pixels_ || area.IsEmpty()) return;
  for (int y = area.top; y < area.bottom; ++y) {
    memset(pixels_ + static_cast<size_t>(y) * width_ + area.left, 0,
           static_cast<size_t>(area.Width()) * 4);
  }
}

}  // namespace ui
