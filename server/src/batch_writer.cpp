/*
 * Submit adds a report to the open batch and sleeps; Run swaps that batch for an empty one, writes
 * it with the lock released, then publishes the outcomes and wakes its waiters. The mutex guards
 * the open batch, the pending counts, the flags and the last error.
 */
#include "batch_writer.h"

#include <utility>

namespace collector {

BatchWriter::BatchWriter(std::unique_ptr<Store> store, size_t max_batch)
    : store_(std::move(store)), max_batch_(max_batch), open_(std::make_shared<Batch>()) {
  // Started in the constructor body, once the members that Run uses have been initialised.
  thread_ = std::thread([this] { Run(); });
}

BatchWriter::~BatchWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  // Run writes the batch still open before it returns, so this join can last as long as the store
  // takes.
  thread_.join();
}

WriteOutcome BatchWriter::Submit(StoredReport report, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A full batch waits for the writer to take it; the request then joins the next.
  if (!room_.wait_for(lock, wait,
                      [&] { return stopping_ || open_->reports.size() < max_batch_; })) {
    return WriteOutcome::kTimedOut;
  }
  if (stopping_) return WriteOutcome::kFailed;
  // Shared ownership keeps the batch alive after the writer has replaced open_, and for the writer
  // after a waiter has timed out.
  std::shared_ptr<Batch> batch = open_;
  const size_t index = batch->reports.size();
  batch->reports.push_back(std::move(report));
  if (writer_idle_) work_.notify_one();
  if (!batch->committed.wait_for(lock, wait, [&] { return batch->done; })) {
    // The report stays in its batch and may still be stored, so a timeout does not mean it was
    // lost.
    return WriteOutcome::kTimedOut;
  }
  return batch->outcomes[index];
}

void BatchWriter::Count(const std::string& counter) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pending_counts_[counter];
}

std::string BatchWriter::last_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_error_;
}

void BatchWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    writer_idle_ = true;
    work_.wait_for(lock, std::chrono::seconds(1),
                   [&] { return stopping_ || !open_->reports.empty(); });
    writer_idle_ = false;
    // With no reports, pending counts alone are enough for a write once the one-second wait ends.
    if (open_->reports.empty() && (pending_counts_.empty() || stopping_)) {
      if (!stopping_) continue;
      // Last counts get one try: a database that is down must not hold up the exit.
      if (!pending_counts_.empty()) {
        Counters counts;
        counts.swap(pending_counts_);
        lock.unlock();
        store_->WriteBatch({}, counts);
      }
      return;
    }
    std::shared_ptr<Batch> batch = std::move(open_);
    open_ = std::make_shared<Batch>();
    Counters counts;
    counts.swap(pending_counts_);
    room_.notify_all();
    lock.unlock();

    BatchResult result = store_->WriteBatch(batch->reports, counts);

    lock.lock();
    if (result.ok) {
      batch->outcomes.reserve(batch->reports.size());
      // Submit looks its outcome up by index, so is_new must hold one entry per report in batch
      // order.
      for (const bool is_new : result.is_new) {
        batch->outcomes.push_back(is_new ? WriteOutcome::kStored : WriteOutcome::kRepeat);
      }
      last_error_.clear();
    } else {
      batch->outcomes.assign(batch->reports.size(), WriteOutcome::kFailed);
      // The refusals are still to be counted; the reports were answered as failed.
      for (const auto& [name, delta] : counts) pending_counts_[name] += delta;
      last_error_ = result.error;
    }
    batch->reports.clear();
    batch->reports.shrink_to_fit();
    batch->done = true;
    batch->committed.notify_all();
  }
}

}  // namespace collector
