#include "toolkit/render/skin_image.h"

#include <shlwapi.h>

#include "toolkit/render/gdiplus_include.h"

namespace ui {

namespace {

// A window shows an image at a few sizes at most; beyond that the oldest goes.
constexpr size_t kMaxStretchedCells = 8;

}  // namespace

SkinImage::SkinImage(std::unique_ptr<Gdiplus::Bitmap> bitmap) : bitmap_(std::move(bitmap)) {
  if (bitmap_) {
    width_ = static_cast<int>(bitmap_->GetWidth());
    height_ = static_cast<int>(bitmap_->GetHeight());
  }
}

SkinImage::~SkinImage() = default;

Gdiplus::Bitmap* SkinImage::Stretched(const UiRect& src, int width, int height) {
  if (!bitmap_ || width <= 0 || height <= 0 || src.IsEmpty()) return nullptr;
  for (const StretchedCell& cell : stretched_) {
    if (cell.src == src && cell.width == width && cell.height == height) return cell.bitmap.get();
  }
  // Straight (not premultiplied) alpha: the drawing library blends from that
  // form, so the kept pixels are the very values a direct drawing blends.
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
    // The settings of the window's painter, with copying instead of blending.
    Gdiplus::Graphics g(bitmap.get());
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    if (g.DrawImage(bitmap_.get(), Gdiplus::Rect(0, 0, width, height), src.left, src.top,
                    src.Width(), src.Height(), Gdiplus::UnitPixel, &attributes) != Gdiplus::Ok) {
      return nullptr;
    }
  }
  if (stretched_.size() >= kMaxStretchedCells) stretched_.erase(stretched_.begin());
  stretched_.push_back({src, width, height, std::move(bitmap)});
  return stretched_.back().bitmap.get();
}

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
