/*
 * Runs a message loop on a new thread or on the caller, with Init before it and Cleanup after it.
 * Both ways lead to RunLoop, which creates, runs and destroys the loop on that one thread. Start
 * blocks until Init has returned, and posts from other threads reach the loop under loop_mutex_.
 */
#include "toolkit/nbase/framework_thread.h"

namespace nbase {
namespace {
thread_local FrameworkThread* current_thread = nullptr;
}

FrameworkThread::FrameworkThread(std::string name) : name_(std::move(name)) {}

FrameworkThread::~FrameworkThread() {
  // By now the overrides of a derived class are gone, so a class whose Cleanup must run has to
  // call Stop in its own destructor.
  if (thread_) Stop();
}

FrameworkThread* FrameworkThread::Current() { return current_thread; }

bool FrameworkThread::Start(MessageLoopType type) {
  if (thread_) return false;
  type_ = type;
  loop_ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &FrameworkThread::ThreadMain, this, 0, &thread_id_);
  if (!thread_) {
    CloseHandle(loop_ready_);
    loop_ready_ = nullptr;
    return false;
  }
  WaitForSingleObject(loop_ready_, INFINITE);
  CloseHandle(loop_ready_);
  loop_ready_ = nullptr;
  return true;
}

DWORD WINAPI FrameworkThread::ThreadMain(void* param) {
  static_cast<FrameworkThread*>(param)->RunLoop();
  return 0;
}

void FrameworkThread::RunOnCurrentThreadWithLoop(MessageLoopType type) {
  type_ = type;
  thread_id_ = GetCurrentThreadId();
  RunLoop();
}

void FrameworkThread::RunLoop() {
  current_thread = this;
  {
    std::lock_guard<std::mutex> lock(loop_mutex_);
    // Built on this thread because the UI loop's window receives its messages on the thread that
    // creates it.
    loop_ = CreateMessageLoop(type_ == MessageLoopType::kUI);
  }
  running_ = true;
  Init();
  if (loop_ready_) SetEvent(loop_ready_);
  loop_->Run();
  Cleanup();
  running_ = false;
  {
    std::lock_guard<std::mutex> lock(loop_mutex_);
    loop_.reset();
  }
  current_thread = nullptr;
}

bool FrameworkThread::Stop(DWORD timeout_ms) {
  if (!thread_) return true;
  PostQuit();
  const DWORD waited = WaitForSingleObject(thread_, timeout_ms);
  if (waited == WAIT_TIMEOUT) return false;
  if (waited != WAIT_OBJECT_0) TerminateThread(thread_, 0);
  CloseHandle(thread_);
  thread_ = nullptr;
  running_ = false;
  return true;
}

bool FrameworkThread::PostTask(Closure task) { return PostDelayedTask(std::move(task), 0); }

bool FrameworkThread::PostDelayedTask(Closure task, int delay_ms) {
  // Held during the post, so RunLoop cannot destroy the loop meanwhile; without a loop the task is
  // refused.
  std::lock_guard<std::mutex> lock(loop_mutex_);
  return loop_ && loop_->PostDelayedTask(std::move(task), delay_ms);
}

void FrameworkThread::PostQuit() {
  std::lock_guard<std::mutex> lock(loop_mutex_);
  if (loop_) loop_->Quit();
}

}  // namespace nbase
