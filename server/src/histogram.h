// A fixed-bucket histogram that any thread may add to without a lock, shown in
// the Prometheus text format (cumulative buckets, _sum and _count).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace collector {

class Histogram {
 public:
  explicit Histogram(std::vector<double> upper_bounds);  // ascending; +Inf is implied
  void Add(double value);
  // "name_bucket{le=...} n" lines, then name_sum and name_count.
  std::string Text(const std::string& name) const;

 private:
  static constexpr size_t kMaxBuckets = 24;
  std::vector<double> bounds_;
  std::array<std::atomic<uint64_t>, kMaxBuckets + 1> counts_{};
  std::atomic<uint64_t> count_{0};
  std::atomic<double> sum_{0};
};

}  // namespace collector
