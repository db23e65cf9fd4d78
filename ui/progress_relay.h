// Hands download progress from the worker's thread to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The download reports far more often than the UI can paint, so values are
// coalesced: at most one hand-over task is queued at any time, and it shows
// the latest value when it runs. With a minimum interval, a value offered
// sooner than that after the last hand-over waits for the next offer (the
// transfer offers at least once a second, so the bar never lags for long). The relay is shared between the worker and
// the queued task, so it outlives the window; `show` must be bound to the
// window's lifetime.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
 public:
  using Task = std::function<void()>;
  // Queues a task on the UI thread; false when it cannot.
  using PostToUi = std::function<bool(Task)>;
  using Show = std::function<void(double)>;

  static std::shared_ptr<ProgressRelay> Create(PostToUi post_to_ui, Show show,
                                               int min_interval_ms = 0);

  // One offering thread at a time.
  void Offer(double value);

 private:
  ProgressRelay(PostToUi post_to_ui, Show show, int min_interval_ms);
  void Deliver();

  const PostToUi post_to_ui_;
  const Show show_;
  std::atomic<double> latest_{0};
  std::atomic<bool> pending_{false};
  const int min_interval_ms_;
  int64_t last_post_ms_ = 0;
};
