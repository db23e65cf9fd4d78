/*
 * Sends reports one after another on a background thread, so that callers do not wait for the
 * network. Send queues each report with a due time; Run takes the front one once it is due and
 * calls the send function. Close makes the thread send what is already due, drop the rest and end,
 * and Finish waits for that within a limit. Sender and thread share the state by reference count,
 * so the sender may go while a request still runs.
 */
#include "net/report_sender.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ThreadHandle = std::unique_ptr<void, HandleClose>;

}  // namespace

struct ReportSender::State {
  struct Item {
    PendingReport report;
    Clock::time_point due;
  };

  explicit State(SendFn send_fn) : send(std::move(send_fn)) {}

  // The sender's thread: one report at a time, each once it is due.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (waiting.empty()) {
        if (closing) break;
        changed.wait(lock);
        continue;
      }
      // Only the front is looked at, so reports leave in the order of Send: one delayed by 5000 ms
      // holds back a later one without delay. Closing ends the wait.
      if (!closing && Clock::now() < waiting.front().due) {
        changed.wait_until(lock, waiting.front().due);
        continue;
      }
      Item item = std::move(waiting.front());
      waiting.pop_front();
      // At the end, a report that was not due yet is never sent.
      if (Clock::now() < item.due) continue;
      // A request can take many seconds, and Send and Close would block on the mutex for that
      // long.
      lock.unlock();
      send(item.report);
      lock.lock();
    }
  }

  static DWORD WINAPI ThreadMain(void* param) {
    // The thread's own reference: the state lives as long as either side needs it.
    std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(param));
    (*state)->Run();
    return 0;
  }

  const SendFn send;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Item> waiting;
  bool closing = false;
  Clock::time_point closed_at;
  ThreadHandle thread;
};

ReportSender::ReportSender()
    : ReportSender([](const PendingReport& report) {
        SendReport(report.context, report.machine_id, report.node.c_str(),
                   report.fathernode.c_str());
      }) {}

ReportSender::ReportSender(SendFn send) : state_(std::make_shared<State>(std::move(send))) {
  // This heap copy carries a reference through the thread's void pointer. It is given up only once
  // the thread exists, so a failed start still frees it here.
  auto thread_ref = std::make_unique<std::shared_ptr<State>>(state_);
  HANDLE thread = CreateThread(nullptr, 0, &State::ThreadMain, thread_ref.get(), 0, nullptr);
  if (thread == nullptr) {
    // Without the thread nothing is sent: reports handed over are dropped.
    Close();
    return;
  }
  thread_ref.release();  // the thread's now
  state_->thread.reset(thread);
}

// Does not wait for the thread; call Finish first to give due reports time to go out.
ReportSender::~ReportSender() { Close(); }

void ReportSender::Send(const ReportContext& context, const std::string& machine_id,
                        const char* node, const char* fathernode, int delay_ms) {
  State::Item item{
      {context, machine_id, node != nullptr ? node : "", fathernode != nullptr ? fathernode : ""},
      Clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0)};
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->closing) return;
  state_->waiting.push_back(std::move(item));
  state_->changed.notify_all();
}

void ReportSender::Close() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->closing) return;
  state_->closing = true;
  state_->closed_at = Clock::now();
  state_->changed.notify_all();
}

bool ReportSender::Finish(unsigned timeout_ms) {
  Close();
  if (!state_->thread) return true;
  Clock::time_point closed_at;
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    closed_at = state_->closed_at;
  }
  // The limit counts from the first Close: with Finish(3000) called 1000 ms after it, at most 2000
  // ms are left to wait.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      closed_at + std::chrono::milliseconds(timeout_ms) - Clock::now());
  const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
  return WaitForSingleObject(state_->thread.get(), wait) == WAIT_OBJECT_0;
}

}  // namespace net
