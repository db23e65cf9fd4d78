// A few threads for work that may take a while (dashboard queries, health
// checks), so that the event loop's threads never wait on the database.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace collector {

class TaskPool {
 public:
  TaskPool(int threads, size_t max_waiting);
  ~TaskPool();  // runs what is queued, then stops
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // False when `max_waiting` tasks already wait: the caller answers "busy".
  bool Post(std::function<void()> task);

 private:
  void Work();

  const size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace collector
