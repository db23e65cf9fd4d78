#include "batch_writer.h"

#include <algorithm>
#include <future>
#include <utility>

namespace collector {

using Clock = std::chrono::steady_clock;

BatchWriter::BatchWriter(std::unique_ptr<Store> store, size_t max_batch, size_t max_queued)
    : store_(std::move(store)), max_batch_(max_batch), max_queued_(max_queued) {
  const size_t writers = std::max<size_t>(1, store_->parallel_writes());
  for (size_t i = 0; i < writers; ++i) threads_.emplace_back([this] { Run(); });
}

BatchWriter::~BatchWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BatchWriter::SubmitAsync(StoredReport report, Done done) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_ || queued_ >= max_queued_) {
    lock.unlock();
    done(WriteOutcome::kFailed);
    return;
  }
  if (queue_.empty() || queue_.back().reports.size() >= max_batch_) queue_.emplace_back();
  queue_.back().reports.push_back(std::move(report));
  queue_.back().done.push_back(std::move(done));
  ++queued_;
  if (idle_writers_ > 0) work_.notify_one();
}

WriteOutcome BatchWriter::Submit(StoredReport report, std::chrono::milliseconds wait) {
  auto answer = std::make_shared<std::promise<WriteOutcome>>();
  std::future<WriteOutcome> outcome = answer->get_future();
  SubmitAsync(std::move(report), [answer](WriteOutcome o) { answer->set_value(o); });
  if (outcome.wait_for(wait) != std::future_status::ready) return WriteOutcome::kTimedOut;
  return outcome.get();
}

void BatchWriter::Count(const std::string& counter) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pending_counts_[counter];
}

std::string BatchWriter::last_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_error_;
}

size_t BatchWriter::queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_;
}

Clock::duration BatchWriter::since_alive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Clock::now() - alive_;
}

void BatchWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    alive_ = Clock::now();
    ++idle_writers_;
    work_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || !queue_.empty(); });
    --idle_writers_;
    alive_ = Clock::now();
    if (queue_.empty() && (pending_counts_.empty() || stopping_)) {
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
    Batch batch;
    if (!queue_.empty()) {
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    Counters counts;
    counts.swap(pending_counts_);
    lock.unlock();

    const auto started = Clock::now();
    BatchResult result = store_->WriteBatch(batch.reports, counts);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!batch.reports.empty()) {
      metrics_.batch_size.Add(static_cast<double>(batch.reports.size()));
      metrics_.commit_seconds.Add(seconds);
    }

    lock.lock();
    queued_ -= batch.reports.size();
    if (result.ok) {
      last_error_.clear();
    } else {
      // The refusals are still to be counted; the reports are answered as failed.
      for (const auto& [name, delta] : counts) pending_counts_[name] += delta;
      last_error_ = result.error;
    }
    lock.unlock();
    for (size_t i = 0; i < batch.done.size(); ++i) {
      const bool stored = result.ok && i < result.is_new.size();
      batch.done[i](!stored             ? WriteOutcome::kFailed
                    : result.is_new[i] ? WriteOutcome::kStored
                                       : WriteOutcome::kRepeat);
    }
    lock.lock();
  }
}

}  // namespace collector
