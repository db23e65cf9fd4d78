#include "toolkit/render/skin_image.h"

#include <shlwapi.h>

#include "toolkit/render/gdiplus_include.h"

namespace ui {

SkinImage::SkinImage(std::unique_ptr<Gdiplus::Bitmap> bitmap) : bitmap_(std::move(bitmap)) {
  if (bitmap_) {
    width_ = static_cast<int>(bitmap_->GetWidth());
    height_ = static_cast<int>(bitmap_->GetHeight());
  }
}

SkinImage::~SkinImage() = default;

std::shared_ptr<SkinImage> SkinImage::Decode(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
  std::unique_ptr<Gdiplus::Bitmap> copy;
  if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) {
    // Copy into a plain 32-bit ARGB bitmap so that the stream can go and
    // drawing needs no format conversion.
    const int w = static_cast<int>(decoded->GetWidth());
    const int h = static_cast<int>(decoded->GetHeight());
    copy = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat32bppPARGB);
    if (copy->GetLastStatus() == Gdiplus::Ok) {
      Gdiplus::Graphics g(copy.get());
      g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
      g.DrawImage(decoded.get(), Gdiplus::Rect(0, 0, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
    } else {
      copy.reset();
    }
  }
  decoded.reset();
  stream->Release();
  if (!copy) return nullptr;
  return std::make_shared<SkinImage>(std::move(copy));
}

}  // namespace ui
