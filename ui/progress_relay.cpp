#include "progress_relay.h"

#include <chrono>
#include <utility>

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::shared_ptr<ProgressRelay> ProgressRelay::Create(PostToUi post_to_ui, Show show,
                                                     int min_interval_ms) {
  return std::shared_ptr<ProgressRelay>(
      new ProgressRelay(std::move(post_to_ui), std::move(show), min_interval_ms));
}

ProgressRelay::ProgressRelay(PostToUi post_to_ui, Show show, int min_interval_ms)
    : post_to_ui_(std::move(post_to_ui)),
      show_(std::move(show)),
      min_interval_ms_(min_interval_ms) {}

void ProgressRelay::Offer(double value) {
  latest_.store(value);
  if (pending_.load()) return;  // the queued task will pick the value up
  const int64_t now = min_interval_ms_ > 0 ? NowMs() : 0;
  if (min_interval_ms_ > 0 && now - last_post_ms_ < min_interval_ms_) return;
  if (pending_.exchange(true)) return;
  last_post_ms_ = now;
  auto self = shared_from_this();
  if (!post_to_ui_([self] { self->Deliver(); })) pending_.store(false);
}

void ProgressRelay::Deliver() {
  // Cleared before reading, so a value offered meanwhile queues a new task
  // rather than being lost.
  pending_.store(false);
  show_(latest_.load());
}
