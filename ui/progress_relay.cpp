#include "progress_relay.h"

#include <utility>

std::shared_ptr<ProgressRelay> ProgressRelay::Create(PostToUi post_to_ui, Show show) {
  return std::shared_ptr<ProgressRelay>(new ProgressRelay(std::move(post_to_ui), std::move(show)));
}

ProgressRelay::ProgressRelay(PostToUi post_to_ui, Show show)
    : post_to_ui_(std::move(post_to_ui)), show_(std::move(show)) {}

void ProgressRelay::Offer(double value) {
  latest_.store(value);
  if (pending_.exchange(true)) return;  // the queued task will pick the value up
  auto self = shared_from_this();
  if (!post_to_ui_([self] { self->Deliver(); })) pending_.store(false);
}

void ProgressRelay::Deliver() {
  // Cleared before reading, so a value offered meanwhile queues a new task
  // rather than being lost.
  pending_.store(false);
  show_(latest_.load());
}
