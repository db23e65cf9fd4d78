// What the HTTP front counts for /metrics: requests by path and status,
// TLS handshakes, open connections and the connections each bound closed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace collector {

enum class CloseReason {
  kHandshakeTimeout,  // TLS handshake not done within its deadline
  kIdleTimeout,       // no first byte of a request within the idle deadline
  kRequestTimeout,    // a request not complete within its time from its first byte (408)
  kWriteTimeout,      // the client did not take the answer
  kPerAddress,        // its address already had as many connections as allowed
  kEvicted,           // the longest idle when the total cap was reached
  kRequestCap,        // its last allowed request was answered
  kLifetime,          // it was open longer than allowed
  kRefused,           // a request refused (400, 413, 414, 431, 501): closed after the answer
  kCount
};

const char* CloseReasonName(CloseReason reason);

class FrontStats {
 public:
  // Requests on other paths are counted under "other", so a scan adds no series.
  explicit FrontStats(std::set<std::string> known_paths) : known_paths_(std::move(known_paths)) {}

  void CountRequest(const std::string& path, int status);
  void CountClosed(CloseReason reason) { closed_[static_cast<size_t>(reason)]++; }
  void CountHandshake(bool resumed) { (resumed ? resumed_ : full_)++; }
  void Opened() { open_++; }
  void Closed() { open_--; }
  int64_t open() const { return open_; }
  uint64_t handshakes(bool resumed) const { return resumed ? resumed_ : full_; }
  uint64_t closed(CloseReason reason) const { return closed_[static_cast<size_t>(reason)]; }

  // Prometheus text lines, each metric named with `prefix`.
  std::string Text(const std::string& prefix) const;

 private:
  const std::set<std::string> known_paths_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, uint64_t> requests_;
  std::array<std::atomic<uint64_t>, static_cast<size_t>(CloseReason::kCount)> closed_{};
  std::atomic<uint64_t> full_{0}, resumed_{0};
  std::atomic<int64_t> open_{0};
};

}  // namespace collector
