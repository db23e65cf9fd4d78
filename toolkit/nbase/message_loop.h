// Task queues that a framework thread runs: a default loop (tasks only) and a
// UI loop (window messages plus tasks). Posting is safe from any thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

namespace nbase {

using Closure = std::function<void()>;

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;

  // Runs tasks (and, for the UI loop, window messages) until Quit().
  virtual void Run() = 0;
  // Thread-safe. Tasks posted after the loop has ended are dropped.
  bool PostTask(Closure task);
  bool PostDelayedTask(Closure task, int delay_ms);
  void Quit();

 protected:
  struct DelayedTask {
    uint64_t due_ms;
    uint64_t sequence;  // keeps posting order among tasks due at the same time
    Closure task;
    bool operator>(const DelayedTask& other) const {
      return due_ms != other.due_ms ? due_ms > other.due_ms : sequence > other.sequence;
    }
  };

  // Wakes the loop's thread after the queues changed.
  virtual void Wake() = 0;
  // Moves due delayed tasks to the ready queue, runs every ready task and
  // returns the milliseconds until the next delayed task (INFINITE if none).
  DWORD RunReadyTasks();
  bool quit_requested();
  void MarkEnded();

  std::mutex mutex_;

 private:
  std::deque<Closure> ready_;
  std::priority_queue<DelayedTask, std::vector<DelayedTask>, std::greater<DelayedTask>> delayed_;
  uint64_t sequence_ = 0;
  bool quit_ = false;
  bool ended_ = false;
};

// Tasks only: waits on a condition variable between tasks.
class DefaultMessageLoop : public MessageLoop {
 public:
  void Run() override;

 private:
  void Wake() override;
  std::condition_variable wake_;
  bool woken_ = false;
};

// Window messages and tasks. Tasks reach the thread through a message-only
// window, so they still run while a modal loop (dialog, message box) pumps.
class UiMessageLoop : public MessageLoop {
 public:
  UiMessageLoop();
  ~UiMessageLoop() override;
  void Run() override;

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
  void Wake() override;
  void OnWake();
  HWND wnd_ = nullptr;
};

std::unique_ptr<MessageLoop> CreateMessageLoop(bool ui);

}  // namespace nbase
