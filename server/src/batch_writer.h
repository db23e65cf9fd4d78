// Group commit: request threads hand their report over and wait; one writer
// thread commits whatever has gathered as one transaction and then wakes them.
// A report counts as accepted only once its transaction has committed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store.h"

namespace collector {

enum class WriteOutcome { kStored, kRepeat, kFailed, kTimedOut };

class BatchWriter {
 public:
  BatchWriter(std::unique_ptr<Store> store, size_t max_batch);
  ~BatchWriter();
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;

  // Blocks until the report's batch has committed or failed, or `wait` passed.
  WriteOutcome Submit(StoredReport report, std::chrono::milliseconds wait);

  // A refused request, counted with the next batch (at the latest after a second).
  void Count(const std::string& counter);

  Store& store() { return *store_; }
  std::string last_error() const;

 private:
  struct Batch {
    std::vector<StoredReport> reports;
    std::vector<WriteOutcome> outcomes;
    bool done = false;
    std::condition_variable committed;  // only this batch's requests wait on it
  };

  void Run();

  std::unique_ptr<Store> store_;
  const size_t max_batch_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;  // the open batch has room again
  std::shared_ptr<Batch> open_;
  Counters pending_counts_;
  std::string last_error_;
  bool stopping_ = false;
  bool writer_idle_ = false;  // waking a busy writer would only cost a context switch
  std::thread thread_;
};

}  // namespace collector
