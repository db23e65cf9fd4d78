/*
 * Runs posted closures on the thread that calls Run. Posting puts a task in ready_ or delayed_
 * under the mutex and then calls Wake; the loop's thread answers with RunReadyTasks, whose result
 * tells it how long it may sleep. The default loop sleeps on a condition variable, the UI loop in
 * GetMessageW with a timer for delayed tasks. Quit sets a flag that both loops check, and
 * MarkEnded then makes further posts fail.
 */
#include "toolkit/nbase/message_loop.h"

namespace nbase {
namespace {

constexpr UINT kWakeMessage = WM_APP + 0x51;
constexpr UINT_PTR kDelayTimer = 1;
constexpr wchar_t kWindowClass[] = L"NbaseTaskWindow";

uint64_t NowMs() { return GetTickCount64(); }

}  // namespace

bool MessageLoop::PostTask(Closure task) { return PostDelayedTask(std::move(task), 0); }

bool MessageLoop::PostDelayedTask(Closure task, int delay_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    if (delay_ms <= 0) {
      ready_.push_back(std::move(task));
    } else {
      delayed_.push({NowMs() + static_cast<uint64_t>(delay_ms), sequence_++, std::move(task)});
    }
  }
  // Called after the lock is released, since the default loop's Wake takes the same mutex.
  Wake();
  return true;
}

void MessageLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  Wake();
}

bool MessageLoop::quit_requested() {
  std::lock_guard<std::mutex> lock(mutex_);
  return quit_;
}

void MessageLoop::MarkEnded() {
  std::deque<Closure> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  dropped.swap(ready_);
  while (!delayed_.empty()) delayed_.pop();
}

DWORD MessageLoop::RunReadyTasks() {
  std::deque<Closure> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t now = NowMs();
    while (!delayed_.empty() && delayed_.top().due_ms <= now) {
      // top() is const, so the cast is what allows a move; the pop that follows compares only
      // due_ms and sequence, which the move leaves intact.
      ready_.push_back(std::move(const_cast<DelayedTask&>(delayed_.top()).task));
      delayed_.pop();
    }
    batch.swap(ready_);
  }
  // The batch runs without the mutex, so a task may post or quit. Tasks posted meanwhile land in
  // the queues for a later round, and a quit drops the rest of the batch.
  for (auto& task : batch) {
    if (quit_requested()) break;
    if (task) task();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ready_.empty()) return 0;
  if (delayed_.empty()) return INFINITE;
  const uint64_t now = NowMs();
  const uint64_t due = delayed_.top().due_ms;
  return due <= now ? 0 : static_cast<DWORD>(due - now);
}

void DefaultMessageLoop::Run() {
  for (;;) {
    const DWORD wait = RunReadyTasks();
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait == INFINITE) {
      // A Wake that came after RunReadyTasks but before this lock has left woken_ set, so the wait
      // returns at once instead of missing it.
      wake_.wait(lock, [this] { return woken_; });
    } else if (wait > 0) {
      wake_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return woken_; });
    }
    woken_ = false;
    lock.unlock();
    if (quit_requested()) break;
  }
  MarkEnded();
}

void DefaultMessageLoop::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  wake_.notify_one();
}

UiMessageLoop::UiMessageLoop() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &UiMessageLoop::WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // fails harmlessly when already registered
  wnd_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
  SetWindowLongPtrW(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiMessageLoop::~UiMessageLoop() {
  if (wnd_) DestroyWindow(wnd_);
}

LRESULT CALLBACK UiMessageLoop::WndProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kWakeMessage || (msg == WM_TIMER && wparam == kDelayTimer)) {
    auto* loop = reinterpret_cast<UiMessageLoop*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (loop) loop->OnWake();
    return 0;
  }
  return DefWindowProcW(wnd, msg, wparam, lparam);
}

void UiMessageLoop::OnWake() {
  const DWORD wait = RunReadyTasks();
  if (quit_requested()) {
    // The quit message also reaches a modal loop pumping on this thread, which knows nothing of
    // quit_.
    PostQuitMessage(0);
    return;
  }
  if (wait == INFINITE) {
    KillTimer(wnd_, kDelayTimer);
  } else if (wait == 0) {
    // Goes back through the queue instead of looping here, so messages posted earlier are handled
    // first.
    PostMessageW(wnd_, kWakeMessage, 0, 0);
  } else {
    // Reusing the timer id replaces the pending timer, so a single timer follows the earliest due
    // task.
    SetTimer(wnd_, kDelayTimer, wait, nullptr);
  }
}

void UiMessageLoop::Wake() {
  if (wnd_) PostMessageW(wnd_, kWakeMessage, 0, 0);
}

void UiMessageLoop::Run() {
  MSG msg;
  while (!quit_requested() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  MarkEnded();
}

std::unique_ptr<MessageLoop> CreateMessageLoop(bool ui) {
  if (ui) return std::make_unique<UiMessageLoop>();
  return std::make_unique<DefaultMessageLoop>();
}

}  // namespace nbase
