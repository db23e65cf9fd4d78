/*
 * Finds shared images through weak references, so the map alone keeps none alive; an expired entry
 * stays until its key is loaded again or the map is cleared.
 */
#include "toolkit/skin/image_cache.h"

namespace ui {

std::shared_ptr<SkinImage> ImageCache::Get(const std::wstring& key, const Loader& loader) {
  auto it = images_.find(key);
  if (it != images_.end()) {
    if (auto image = it->second.lock()) return image;
  }
  // The loader must not remove this key or clear the map, as `it` is used after it returns.
  std::shared_ptr<SkinImage> image = loader();
  if (image) {
    images_[key] = image;
  } else if (it != images_.end()) {
    images_.erase(it);
  }
  return image;
}

void ImageCache::Put(const std::wstring& key, const std::shared_ptr<SkinImage>& image) {
  images_[key] = image;
}

bool ImageCache::Has(const std::wstring& key) const {
  const auto it = images_.find(key);
  return it != images_.end() && !it->second.expired();
}

size_t ImageCache::LiveCount() const {
  size_t count = 0;
  for (const auto& entry : images_) {
    if (!entry.second.expired()) ++count;
  }
  return count;
}

}  // namespace ui
