// Failed dashboard logins slow down per client address: a few free tries,
// then each failure shuts the address out for twice as long as the last one
// (5 s first, up to 15 minutes), and every refusal is answered a second late.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace collector {

class LoginThrottle {
 public:
  static constexpr int kFreeFailures = 3;
  static constexpr int64_t kFirstLockMs = 5000;
  static constexpr int64_t kMaxLockMs = 15 * 60 * 1000;
  static constexpr int64_t kForgetMs = 60 * 60 * 1000;  // failures older than this are forgiven

  // 0: a login from `address` may be checked now; else milliseconds to wait.
  int64_t LockedForMs(const std::string& address, int64_t now_ms);
  void Failed(const std::string& address, int64_t now_ms);
  void Succeeded(const std::string& address);

 private:
  struct Entry {
    int failures = 0;
    int64_t last_ms = 0;
    int64_t locked_until_ms = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace collector
