// Group commit: requests hand their report over with a completion and return
// at once; a writer thread commits whatever has gathered as one transaction
// and then runs the completions (one thread, or as many as the store can
// write with at once). A report counts as accepted only once its
// transaction has committed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "histogram.h"
#include "store.h"

namespace collector {

enum class WriteOutcome { kStored, kRepeat, kFailed, kTimedOut };

// What the writer shows of itself: the batches it committed and how long
// each commit took, and how many reports wait for a transaction.
struct WriterMetrics {
  Histogram batch_size{{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000}};
  Histogram commit_seconds{
      {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10}};
};

class BatchWriter {
 public:
  using Done = std::function<void(WriteOutcome)>;

  // `max_queued`: reports waiting beyond it are refused (kFailed) at once.
  BatchWriter(std::unique_ptr<Store> store, size_t max_batch, size_t max_queued = 200000);
  ~BatchWriter();  // commits what is queued, then stops
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;

  // Never waits: `done` runs on the writer thread once the report's batch has
  // committed or failed (or at once, on this thread, when the queue is full).
  void SubmitAsync(StoredReport report, Done done);
  // Waits until the report's batch has committed or failed, or `wait` passed.
  WriteOutcome Submit(StoredReport report, std::chrono::milliseconds wait);

  // A refused request, counted with the next batch (at the latest after a second).
  void Count(const std::string& counter);

  Store& store() { return *store_; }
  std::string last_error() const;
  size_t queued() const;
  // Time since the writer thread last went round its loop (it does at least once a second).
  std::chrono::steady_clock::duration since_alive() const;
  const WriterMetrics& metrics() const { return metrics_; }

 private:
  struct Batch {
    std::vector<StoredReport> reports;
    std::vector<Done> done;
  };

  void Run();

  std::unique_ptr<Store> store_;
  const size_t max_batch_;
  const size_t max_queued_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Batch> queue_;  // the last one is still open for reports
  size_t queued_ = 0;
  Counters pending_counts_;
  std::string last_error_;
  bool stopping_ = false;
  size_t idle_writers_ = 0;  // waking a busy writer would only cost a context switch
  std::chrono::steady_clock::time_point alive_ = std::chrono::steady_clock::now();
  WriterMetrics metrics_;
  std::vector<std::thread> threads_;
};

}  // namespace collector
