// A decoded skin image (GDI+ bitmap), shared by every control naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/core/geometry.h"

namespace Gdiplus {
class Bitmap;
}

namespace ui {

class SkinImage {
 public:
  explicit SkinImage(std::unique_ptr<Gdiplus::Bitmap> bitmap);
  // Premultiplied ARGB rows, `width` pixels each, kept by the image; the drawing
  // library's bitmap over them is made on first use, on the drawing thread, so
  // that a decoding helper thread never waits for the display.
  SkinImage(std::vector<uint32_t> premultiplied, int width, int height);
  ~SkinImage();
  SkinImage(const SkinImage&) = delete;
  SkinImage& operator=(const SkinImage&) = delete;

  // Decodes PNG (or any format GDI+ reads) from memory; null when undecodable.
  // The skin's PNG forms are read without the system codecs.
  static std::shared_ptr<SkinImage> Decode(const std::vector<uint8_t>& bytes);

  Gdiplus::Bitmap* bitmap() const;
  int width() const { return width_; }
  int height() const { return height_; }
  // The decoded premultiplied rows, `width` pixels each; null for an image the
  // drawing library decoded.
  const uint32_t* pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  // Whether every pixel of `src` (inside the image) is known to be opaque.
  bool IsOpaque(const UiRect& src) const;

  // The part `src` resampled to `width` x `height` exactly as a stretched
  // drawing of it resamples (nearest pixel), as non-premultiplied ARGB. The
  // drawing library resamples a whole stretched destination on every drawing
  // whatever the clip; the result kept here can be drawn in parts at its own
  // size instead. Null when it cannot be made.
  Gdiplus::Bitmap* Stretched(const UiRect& src, int width, int height);

 private:
  struct StretchedCell {
    UiRect src;
    int width;
    int height;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
  };

  // Whether `src` lies inside decoded pixels this image keeps.
  bool HasPixelsOf(const UiRect& src) const;
  // Whether every pixel of `src` is the same (known only for decoded pixels).
  bool IsOneColour(const UiRect& src) const;
  // `src` resampled to `width` x `height` by the drawing library.
  std::unique_ptr<Gdiplus::Bitmap> Resample(const UiRect& src, int width, int height);

  std::vector<uint32_t> pixels_;  // what bitmap_ shows, when it came decoded
  mutable std::unique_ptr<Gdiplus::Bitmap> bitmap_;
  int width_ = 0;
  int height_ = 0;
  std::vector<StretchedCell> stretched_;
};

}  // namespace ui
