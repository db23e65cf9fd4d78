#include "toolkit/render/skin_image.h"

#include <shlwapi.h>

#include <algorithm>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/png_decoder.h"

namespace ui {

namespace {

// A window shows an image at a few sizes at most; beyond that the oldest goes.
constexpr size_t kMaxStretchedCells = 8;

// A straight-alpha bitmap of one colour.
std::unique_ptr<Gdiplus::Bitmap> Filled(uint32_t argb, int width, int height) {
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data{};
  if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) !=
      Gdiplus::Ok) {
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
    std::fill(row, row + width, argb);
  }
  bitmap->UnlockBits(&data);
  return bitmap;
}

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
  std::unique_ptr<Gdiplus::Bitmap> bitmap;
  const bool same_size = width == src.Width() && height == src.Height();
  if (!same_size && IsOneColour(src)) {
    // Every sample is that colour wherever it falls: one pixel resampled by the
    // library gives the value, and filling is much quicker than resampling (a
    // window shadow's large centre is such a part). Resampled to 2 x 2: a copy
    // at the same size takes another path, which keeps the premultiplied value.
    std::unique_ptr<Gdiplus::Bitmap> one =
        Resample({src.left, src.top, src.left + 1, src.top + 1}, 2, 2);
    Gdiplus::Color colour;
    if (!one || one->GetPixel(0, 0, &colour) != Gdiplus::Ok) return nullptr;
    bitmap = Filled(colour.GetValue(), width, height);
  } else {
    bitmap = Resample(src, width, height);
  }
  if (!bitmap) return nullptr;
  if (stretched_.size() >= kMaxStretchedCells) stretched_.erase(stretched_.begin());
  stretched_.push_back({src, width, height, std::move(bitmap)});
  return stretched_.back().bitmap.get();
}

bool SkinImage::HasPixelsOf(const UiRect& src) const {
  return !pixels_.empty() && src.left >= 0 && src.top >= 0 && src.right <= width_ &&
         src.bottom <= height_;
}

bool SkinImage::IsOpaque(const UiRect& src) const {
  if (src.IsEmpty() || !HasPixelsOf(src)) return false;
  uint32_t all = 0xFF000000u;
  for (int y = src.top; y < src.bottom; ++y) {
    const uint32_t* row = pixels_.data() + static_cast<size_t>(y) * width_;
    for (int x = src.left; x < src.right; ++x) all &= row[x];
  }
  return all == 0xFF000000u;
}

bool SkinImage::IsOneColour(const UiRect& src) const {
  if (!HasPixelsOf(src)) return false;
  const uint32_t first = pixels_[static_cast<size_t>(src.top) * width_ + src.left];
  for (int y = src.top; y < src.bottom; ++y) {
    const uint32_t* row = pixels_.data() + static_cast<size_t>(y) * width_;
    for (int x = src.left; x < src.right; ++x) {
      if (row[x] != first) return false;
    }
  }
  return true;
}

std::unique_ptr<Gdiplus::Bitmap> SkinImage::Resample(const UiRect& src, int width, int height) {
  // Straight (not premultiplied) alpha: the drawing library blends from that
  // form, so the kept pixels are the very values a direct drawing blends.
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  // The settings of the window's painter, with copying instead of blending.
  Gdiplus::Graphics g(bitmap.get());
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  Gdiplus::ImageAttributes attributes;
  attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  if (g.DrawImage(bitmap_.get(), Gdiplus::Rect(0, 0, width, height), src.left, src.top, src.Width(),
                  src.Height(), Gdiplus::UnitPixel, &attributes) != Gdiplus::Ok) {
    return nullptr;
  }
  return bitmap;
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
