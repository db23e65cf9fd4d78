#include "toolkit/skin/image_prefetch.h"

#include <objbase.h>

#include <algorithm>

namespace ui {

namespace {

// The system's image codecs are COM objects; the helper thread has no apartment yet.
class ScopedCom {
 public:
  ScopedCom() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ScopedCom() {
    // Only a successful CoInitializeEx may be balanced.
    if (ok_) CoUninitialize();
  }
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;

 private:
  bool ok_;
};

}  // namespace

ImagePrefetch::~ImagePrefetch() { Clear(); }

void ImagePrefetch::Start(std::vector<std::pair<std::wstring, std::vector<uint8_t>>> files) {
  if (helper_.joinable()) helper_.join();
  // What was handed out (or could not be decoded) goes; images nobody took yet
  // stay for their window's later pages.
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                             [](const Job& job) { return job.done && !job.image; }),
              jobs_.end());
  const size_t kept = jobs_.size();
  for (auto& file : files) {
    const auto same_key = [&file](const Job& job) { return job.key == file.first; };
    if (std::any_of(jobs_.begin(), jobs_.begin() + kept, same_key)) continue;
    jobs_.emplace_back();
    jobs_.back().key = std::move(file.first);
    jobs_.back().bytes = std::move(file.second);
  }
  if (jobs_.size() > kept) helper_ = std::thread(&ImagePrefetch::Run, this);
}

void ImagePrefetch::Run() {
  const ScopedCom com;
  for (Job& job : jobs_) {
    if (job.done) continue;  // an earlier start's
    std::shared_ptr<SkinImage> image = SkinImage::Decode(job.bytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    job.image = std::move(image);
    job.done = true;
    job.bytes = {};
    decoded_.notify_all();
  }
}

std::shared_ptr<SkinImage> ImagePrefetch::Take(const std::wstring& key) {
  for (Job& job : jobs_) {
    if (job.key != key) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    // A failed decode sets done too, so a bad file ends the wait with null.
    decoded_.wait(lock, [&job] { return job.done; });
    return std::move(job.image);
  }
  return nullptr;
}

void ImagePrefetch::Clear() {
  if (helper_.joinable()) helper_.join();
  jobs_.clear();
}

}  // namespace ui
