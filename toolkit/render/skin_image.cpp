#include "toolkit/render/skin_image.h"

#include <shlwapi.h>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/png_decoder.h"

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

SkinImage::SkinImage(std::vector<uint32_t> premultiplied, int width, int height)
    : pixels_(std::move(premultiplied)), width_(width), height_(height) {}

SkinImage::~SkinImage() = default;

Gdiplus::Bitmap* SkinImage::bitmap() const {
  if (!bitmap_ && !pixels_.empty()) {
    auto made = std::make_unique<Gdiplus::Bitmap>(
        width_, height_, width_ * 4, PixelFormat32bppPARGB,
        reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels_.data())));
    if (made->GetLastStatus() == Gdiplus::Ok) bitmap_ = std::move(made);
  }
  return bitmap_.get();
}

Gdiplus::Bitmap* SkinImage::Stretched(const UiRect& src, int width, int height) {
  if (!bitmap() || width <= 0 || height <= 0 || src.IsEmpty()) return nullptr;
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

namespace {

// Premultiplied 32-bit copy of `source`, made by the drawing library.
std::unique_ptr<Gdiplus::Bitmap> PremultipliedCopy(Gdiplus::Bitmap* source) {
  const int w = static_cast<int>(source->GetWidth());
  const int h = static_cast<int>(source->GetHeight());
  auto copy = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat32bppPARGB);
  if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
  Gdiplus::Graphics g(copy.get());
  g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  if (g.DrawImage(source, Gdiplus::Rect(0, 0, w, h), 0, 0, w, h, Gdiplus::UnitPixel) !=
      Gdiplus::Ok) {
    return nullptr;
  }
  return copy;
}

// The decoded rows, in place, in the premultiplied form drawing uses, rounded
// as the drawing library's own conversion rounds: (c * a + 127) / 255.
void Premultiply(std::vector<uint32_t>* argb) {
  for (uint32_t& p : *argb) {
    const uint32_t a = p >> 24;
    if (a == 255) continue;
    if (a == 0) {
      p = 0;
      continue;
    }
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    p = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) |
        scale(p & 0xFF);
  }
}

}  // namespace

std::shared_ptr<SkinImage> SkinImage::Decode(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  if (auto png = DecodePng(bytes.data(), bytes.size())) {
    Premultiply(&png->argb);
    return std::make_shared<SkinImage>(std::move(png->argb), png->width, png->height);
  }
  // Other formats and PNG forms the reader leaves alone: the system's codecs.
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
  std::unique_ptr<Gdiplus::Bitmap> copy;
  // Copied so that the stream can go and drawing needs no format conversion.
  if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) copy = PremultipliedCopy(decoded.get());
  decoded.reset();
  stream->Release();
  if (!copy) return nullptr;
  return std::make_shared<SkinImage>(std::move(copy));
}

}  // namespace ui
