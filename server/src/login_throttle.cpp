#include "login_throttle.h"

#include <algorithm>

namespace collector {
namespace {
constexpr size_t kMaxEntries = 100000;  // beyond: the forgiven ones are dropped first
}

int64_t LoginThrottle::LockedForMs(const std::string& address, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(address);
  if (it == entries_.end()) return 0;
  return std::max<int64_t>(0, it->second.locked_until_ms - now_ms);
}

void LoginThrottle::Failed(const std::string& address, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= kMaxEntries) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = now_ms - it->second.last_ms > kForgetMs ? entries_.erase(it) : std::next(it);
    }
    if (entries_.size() >= kMaxEntries) entries_.clear();
  }
  Entry& e = entries_[address];
  if (now_ms - e.last_ms > kForgetMs) e = Entry{};
  ++e.failures;
  e.last_ms = now_ms;
  if (e.failures > kFreeFailures) {
    const int shift = std::min(e.failures - kFreeFailures - 1, 20);
    e.locked_until_ms = now_ms + std::min<int64_t>(kFirstLockMs << shift, kMaxLockMs);
  }
}

void LoginThrottle::Succeeded(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(address);
}

}  // namespace collector
