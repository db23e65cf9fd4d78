#include "digest_pipe.h"

#include <cstring>
#include <utility>

namespace install {
namespace {

// How far the hash may fall behind the download before the download waits.
constexpr size_t kMaxQueuedBytes = 8u << 20;

}  // namespace

DigestPipe::DigestPipe() {
  // Without the thread Appended hashes in place, as it did before the pipe.
  thread_ = CreateThread(nullptr, 0, &DigestPipe::ThreadMain, this, 0, nullptr);
}

DigestPipe::~DigestPipe() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
}

void DigestPipe::Appended(const void* data, size_t size) {
  if (thread_ == nullptr) {
    digest_.Appended(data, size);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queued_bytes_ < kMaxQueuedBytes; });
  std::vector<unsigned char> block;
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  // The copy is made outside the lock: the hashing thread goes on meanwhile.
  const auto* bytes = static_cast<const unsigned char*>(data);
  block.assign(bytes, bytes + size);
  lock.lock();
  queued_bytes_ += size;
  queued_.push_back(std::move(block));
  lock.unlock();
  changed_.notify_all();
}

void DigestPipe::CutBack() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitEmpty(lock);
  digest_.CutBack();
}

RunningDigest* DigestPipe::Drained() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitEmpty(lock);
  return &digest_;
}

void DigestPipe::WaitEmpty(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return queued_.empty() && !hashing_; });
}

DWORD WINAPI DigestPipe::ThreadMain(void* pipe) {
  static_cast<DigestPipe*>(pipe)->Run();
  return 0;
}

void DigestPipe::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !queued_.empty(); });
    if (queued_.empty()) return;  // ending, and nothing left to hash
    std::vector<unsigned char> block = std::move(queued_.front());
    queued_.pop_front();
    hashing_ = true;
    lock.unlock();
    digest_.Appended(block.data(), block.size());
    lock.lock();
    hashing_ = false;
    queued_bytes_ -= block.size();
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

}  // namespace install
