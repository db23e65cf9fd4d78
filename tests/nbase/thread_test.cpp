/*
 * Tests the threads and task posting of nbase: start and stop, the order of delayed tasks, a UI
 * loop on the calling thread, and weak callbacks. A thread registers itself under a number in
 * Init, tasks are posted to that number through ThreadManager, and Cleanup takes the number away
 * again. Work done on another thread reports back through Recorder or atomic flags, and events
 * tell the test when to look.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/nbase/framework_thread.h"
#include "toolkit/nbase/thread_manager.h"
#include "toolkit/nbase/weak_callback.h"

namespace {

class RegisteredThread : public nbase::FrameworkThread {
 public:
  RegisteredThread(const char* name, int id) : FrameworkThread(name), id_(id) {}
  // Stop has to run here, not in a base destructor: by then the Cleanup override and id_ would be
  // gone while the thread might still need them. It also covers tests that an ASSERT ends early.
  ~RegisteredThread() override { Stop(); }
  std::atomic<bool> init_ran{false};
  std::atomic<bool> cleanup_ran{false};

 protected:
  void Init() override {
    // Takes no thread argument, so it must run on the new thread itself, as Init does.
    nbase::ThreadManager::RegisterThread(id_);
    init_ran = true;
  }
  void Cleanup() override {
    nbase::ThreadManager::UnregisterThread();
    cleanup_ran = true;
  }

 private:
  int id_;
};

class Recorder {
 public:
  void Add(int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(v);
  }
  // Returns a copy made under the lock, so the caller can compare it while other threads go on
  // adding.
  std::vector<int> values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> values_;
};

TEST(ThreadTest, StartRunsInitBeforeReturningAndStopRunsCleanup) {
  RegisteredThread thread("worker", 7);
  ASSERT_TRUE(thread.Start());
  // Checked without any wait: Start may return only after Init has finished, or a task posted
  // right away could find no thread under 7.
  EXPECT_TRUE(thread.init_ran);
  EXPECT_TRUE(thread.IsRunning());
  Recorder seen;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(nbase::ThreadManager::PostTask(7, [&] {
    seen.Add(nbase::ThreadManager::CurrentThreadIdentifier());
    SetEvent(done);
  }));
  EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
  CloseHandle(done);
  EXPECT_EQ(seen.values(), std::vector<int>{7});
  thread.Stop();
  EXPECT_TRUE(thread.cleanup_ran);
  EXPECT_FALSE(thread.IsRunning());
  // Nothing is registered under 7 any more: the task is refused.
  EXPECT_FALSE(nbase::ThreadManager::PostTask(7, [] {}));
  EXPECT_FALSE(nbase::ThreadManager::PostTask(42, [] {}));
}

TEST(ThreadTest, DelayedTasksRunInDueOrderAfterImmediateOnes) {
  RegisteredThread thread("delays", 8);
  ASSERT_TRUE(thread.Start());
  Recorder order;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Posted as 3, 2, 21, 1 but expected as 1, 2, 21, 3: the immediate task goes first, then the two
  // 60 ms tasks in the order they were posted, then the 150 ms one, which signals the end.
  nbase::ThreadManager::PostDelayedTask(8, [&] { order.Add(3); SetEvent(done); }, 150);
  nbase::ThreadManager::PostDelayedTask(8, [&] { order.Add(2); }, 60);
  nbase::ThreadManager::PostDelayedTask(8, [&] { order.Add(21); }, 60);
  nbase::ThreadManager::PostTask(8, [&] { order.Add(1); });
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
  // The clock starts after the posts and ticks coarsely, so slightly under 150 ms can be measured;
  // 140 leaves room for that.
  EXPECT_GE(GetTickCount64() - start, 140u);
  CloseHandle(done);
  EXPECT_EQ(order.values(), (std::vector<int>{1, 2, 21, 3}));
}

// The UI loop runs tasks and delayed tasks between window messages, and a
// quit request ends it.
TEST(ThreadTest, UiLoopOnTheCallingThread) {
  class UiThread : public nbase::FrameworkThread {
   public:
    UiThread() : FrameworkThread("ui") {}
    Recorder order;

   protected:
    void Init() override {
      nbase::ThreadManager::RegisterThread(0);
      // Posted before the immediate task but due after it. Its quit request is what lets
      // RunOnCurrentThreadWithLoop return.
      nbase::ThreadManager::PostDelayedTask(0, [this] {
        order.Add(2);
        nbase::ThreadManager::PostQuit(0);
      }, 50);
      nbase::ThreadManager::PostTask(0, [this] { order.Add(1); });
    }
    void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
  };
  UiThread ui;
  ui.RunOnCurrentThreadWithLoop(nbase::MessageLoopType::kUI);
  EXPECT_EQ(ui.order.values(), (std::vector<int>{1, 2}));
  EXPECT_FALSE(nbase::ThreadManager::PostTask(0, [] {}));
}

TEST(ThreadTest, WeakCallbackDoesNothingOnceTheObjectIsGone) {
  struct Window : nbase::SupportWeakCallback {
    int clicks = 0;
  };
  int calls = 0;
  auto window = std::make_unique<Window>();
  auto bound = window->ToWeakCallback([&calls](int n) { calls += n; });
  bound(2);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(bound.Expired());
  // A copy of the object has a lifetime of its own.
  auto copy = std::make_unique<Window>(*window);
  // Only the original dies. The call with 5 is then ignored and calls stays 2, while the copy's
  // callback still adds 10, giving 12.
  window.reset();
  bound(5);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(bound.Expired());
  auto from_copy = copy->ToWeakCallback([&calls] { calls += 10; });
  from_copy();
  EXPECT_EQ(calls, 12);
}

TEST(ThreadTest, StopWithATimeLimitGivesUpOnABusyThreadAndStopsItOnceFree) {
  RegisteredThread thread("busy", 9);
  ASSERT_TRUE(thread.Start());
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(nbase::ThreadManager::PostTask(9, [started, release] {
    SetEvent(started);
    WaitForSingleObject(release, INFINITE);
  }));
  ASSERT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);
  // The task is blocked on release, so 100 ms pass in vain. Giving up must leave the thread
  // running and not cleaned up, so that a later Stop can finish the job.
  EXPECT_FALSE(thread.Stop(100));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.cleanup_ran);
  SetEvent(release);
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_TRUE(thread.cleanup_ran);
  EXPECT_FALSE(thread.IsRunning());
  // Closed only after the thread has stopped, since the task waits on release.
  CloseHandle(started);
  CloseHandle(release);
}

}  // namespace
