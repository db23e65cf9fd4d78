// Decoded images keyed by entry name, shared while any holder keeps them and
// released when the last one lets go.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "toolkit/render/skin_image.h"

namespace ui {

class ImageCache {
 public:
  using Loader = std::function<std::shared_ptr<SkinImage>()>;
  // The cached image for `key`, or the loader's result (cached when not null).
  std::shared_ptr<SkinImage> Get(const std::wstring& key, const Loader& loader);
  // Adds an image under a key, e.g. one drawn in memory.
  void Put(const std::wstring& key, const std::shared_ptr<SkinImage>& image);
  size_t LiveCount() const;
  // Whether `key` has an image some holder still keeps.
  bool Has(const std::wstring& key) const;
  void Clear() { images_.clear(); }

 private:
  std::map<std::wstring, std::weak_ptr<SkinImage>> images_;
};

}  // namespace ui
