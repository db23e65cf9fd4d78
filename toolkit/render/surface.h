// A 32-bit premultiplied ARGB DIB section: the back buffer of a layered window.
#pragma once

#include <windows.h>

#include <cstdint>

#include "toolkit/core/geometry.h"

namespace ui {

class Surface {
 public:
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool IsValid() const { return bitmap_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // Top-down rows of premultiplied BGRA pixels.
  uint32_t* pixels() const { return pixels_; }
  uint32_t PixelAt(int x, int y) const { return pixels_[y * width_ + x]; }
  void Clear();
  // Clears the part of `rect` that lies on the surface to transparent black.
  void Clear(const UiRect& rect);

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint32_t* pixels_ = nullptr;
};

}  // namespace ui
