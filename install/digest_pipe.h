// Hashes the bytes appended to a held file on a thread of its own, so that the
// download thread only copies each block: a download and its hash then overlap
// instead of adding up (SHA-256 costs about as much CPU per MB as the TLS
// download itself under Wine).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "package_signature.h"
#include "sys/held_file.h"

namespace install {

class DigestPipe : public sys::AppendWatcher {
 public:
  DigestPipe();
  ~DigestPipe() override;
  DigestPipe(const DigestPipe&) = delete;
  DigestPipe& operator=(const DigestPipe&) = delete;

  // Called on the writing thread; waits only while the hashing thread is a few
  // MB behind, so that memory stays bounded.
  void Appended(const void* data, size_t size) override;
  void CutBack() override;

  // Waits until everything appended so far is hashed, and returns the digest of
  // it; the caller may finish it. Without the thread (the system refused it),
  // every block was hashed as it came.
  RunningDigest* Drained();

 private:
  static DWORD WINAPI ThreadMain(void* pipe);
  void Run();
  void WaitEmpty(std::unique_lock<std::mutex>& lock);

  RunningDigest digest_;  // touched by the thread while blocks are queued, else by the caller
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<unsigned char>> queued_;
  std::vector<std::vector<unsigned char>> spare_;  // hashed blocks, for reuse
  size_t queued_bytes_ = 0;
  bool hashing_ = false;  // the thread holds a block outside the queue
  bool ending_ = false;
  HANDLE thread_ = nullptr;
};

}  // namespace install
