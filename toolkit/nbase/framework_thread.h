// A named thread with a message loop of a chosen kind, an initialisation hook
// that runs on the thread before its loop and a clean-up hook after it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "toolkit/nbase/message_loop.h"

namespace nbase {

enum class MessageLoopType { kDefault, kUI };

class FrameworkThread {
 public:
  explicit FrameworkThread(std::string name);
  virtual ~FrameworkThread();
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Starts a new thread and returns once its loop runs (false when the system
  // refuses to create the thread).
  bool Start(MessageLoopType type = MessageLoopType::kDefault);
  // Runs Init, the loop until a quit request, then Cleanup on the caller.
  void RunOnCurrentThreadWithLoop(MessageLoopType type);
  // Posts a quit request and waits for the thread, without a time limit by
  // default; the thread is terminated only when the wait itself fails. False when
  // it still runs after `timeout_ms`: it keeps using this object, which must then
  // outlive it.
  bool Stop(DWORD timeout_ms = INFINITE);
  bool IsRunning() const { return running_; }

  bool PostTask(Closure task);
  bool PostDelayedTask(Closure task, int delay_ms);
  void PostQuit();

  const std::string& name() const { return name_; }
  DWORD thread_id() const { return thread_id_; }
  // The framework thread running on the caller, or null.
  static FrameworkThread* Current();

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  static DWORD WINAPI ThreadMain(void* param);
  void RunLoop();

  std::string name_;
  MessageLoopType type_ = MessageLoopType::kDefault;
  std::mutex loop_mutex_;
  std::unique_ptr<MessageLoop> loop_;  // guarded by loop_mutex_ while it changes
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  HANDLE loop_ready_ = nullptr;
  std::atomic<bool> running_{false};
};

}  // namespace nbase
