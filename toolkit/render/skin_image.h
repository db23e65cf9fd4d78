// A decoded skin image (GDI+ bitmap), shared by every control naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

namespace ui {

class SkinImage {
 public:
  explicit SkinImage(std::unique_ptr<Gdiplus::Bitmap> bitmap);
  ~SkinImage();
  SkinImage(const SkinImage&) = delete;
  SkinImage& operator=(const SkinImage&) = delete;

  // Decodes PNG (or any format GDI+ reads) from memory; null when undecodable.
  static std::shared_ptr<SkinImage> Decode(const std::vector<uint8_t>& bytes);

  Gdiplus::Bitmap* bitmap() const { return bitmap_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ui
