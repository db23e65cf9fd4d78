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

bool SkinImage::IsUniform(const UiRect& rect) const {
  const auto key = std::make_tuple(rect.left, rect.top, rect.right, rect.bottom);
  auto it = uniform_.find(key);
  if (it != uniform_.end()) return it->second;
  bool uniform = false;
  const UiRect area = rect.Intersect({0, 0, width_, height_});
  Gdiplus::BitmapData data{};
  Gdiplus::Rect lock(area.left, area.top, area.Width(), area.Height());
  if (bitmap_ && area == rect && !area.IsEmpty() &&
      bitmap_->LockBits(&lock, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) ==
          Gdiplus::Ok) {
    const auto* first = static_cast<const uint32_t*>(data.Scan0);
    uniform = true;
    for (UINT y = 0; uniform && y < data.Height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) +
                                                          static_cast<ptrdiff_t>(y) * data.Stride);
      for (UINT x = 0; x < data.Width; ++x) {
        if (row[x] != *first) {
          uniform = false;
          break;
        }
      }
    }
    bitmap_->UnlockBits(&data);
  }
  uniform_[key] = uniform;
  return uniform;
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
