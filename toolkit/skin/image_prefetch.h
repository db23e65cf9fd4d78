// Images decoded on a helper thread before anything asks for them, so that a
// window's first paint finds the pictures ready: the system takes a while to
// create a layered window, and decoding would otherwise follow it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/render/skin_image.h"

namespace ui {

class ImagePrefetch {
 public:
  ImagePrefetch() = default;
  ~ImagePrefetch();
  ImagePrefetch(const ImagePrefetch&) = delete;
  ImagePrefetch& operator=(const ImagePrefetch&) = delete;

  // Starts decoding the files (key and bytes), in order. What an earlier start
  // decoded and nobody took yet stays to be taken.
  void Start(std::vector<std::pair<std::wstring, std::vector<uint8_t>>> files);
  // The image of `key`, waiting for its decoding; null when `key` was not
  // started or could not be decoded. Each image is handed out once.
  std::shared_ptr<SkinImage> Take(const std::wstring& key);
  // Waits for the helper and drops everything not taken.
  void Clear();

 private:
  struct Job {
    std::wstring key;
    std::vector<uint8_t> bytes;
    std::shared_ptr<SkinImage> image;
    bool done = false;
  };
  void Run();

  std::vector<Job> jobs_;  // fixed while the helper runs; image and done under mutex_
  mutable std::mutex mutex_;
  std::condition_variable decoded_;
  std::thread helper_;
};

}  // namespace ui
