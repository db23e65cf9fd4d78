#include "parallel_stage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "sys/owned_handle.h"
#include "sys/support_log.h"
#include "test_pause.h"
#include "unpack.h"

namespace install {
namespace {

// How often the waiting thread looks at the stop flag while no entry ends.
constexpr auto kStopLook = std::chrono::milliseconds(10);

// A name as Windows compares it: case folded (invariant upper case), without
// a folder entry's trailing backslash.
std::wstring FoldedName(std::wstring name) {
  if (!name.empty() && name.back() == L'\\') name.pop_back();
  if (!name.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(),
                  static_cast<int>(name.size()), &name[0], static_cast<int>(name.size()),
                  nullptr, nullptr, 0);
  }
  return name;
}

// What the threads share.
class StageRun {
 public:
  StageRun(const ZipReader& reader, const InstallRoot& staging,
           const std::vector<std::vector<int>>& groups)
      : reader_(reader), staging_(staging), groups_(groups) {}

  // One thread's work: groups one after another until none is left or the run halts.
  void Work() {
    const std::unique_ptr<ZipReader::View> view = reader_.NewView();
    for (size_t group = next_++; group < groups_.size() && !halt_; group = next_++) {
      for (int index : groups_[group]) {
        if (halt_) return;
        if (!Extract(*view, index)) return;
        {
          const std::lock_guard<std::mutex> hold(lock_);
          ++done_;
        }
        changed_.notify_one();
        PauseForTests(TestPause::kStage);
      }
    }
  }

  // Waits until every entry is done or the run halts; reports each done entry
  // to `progress` (never once `stop` is seen) and halts the threads on `stop`.
  void Watch(const std::function<void(int)>& progress, const std::atomic<bool>& stop,
             int count) {
    int reported = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait_for(hold, kStopLook, [&] { return done_ > reported || finished_ || stop; });
      if (stop) {
        halt_ = true;
        return;
      }
      const int done = done_;
      hold.unlock();
      for (; reported < done && !stop; ++reported) {
        if (progress) progress(UnpackProgress(reported, count));
      }
      hold.lock();
      if (finished_ && reported == done_) return;
    }
  }

  // Called by each thread as it ends; the last one ends the watch.
  void ThreadEnded(int threads) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      finished_ = ++ended_ == threads;
    }
    changed_.notify_one();
  }

  void Halt() { halt_ = true; }

  int failed() const { return failed_; }
  DWORD error() const { return error_; }

 private:
  // False when the entry failed (or saw the halt): the thread stops.
  bool Extract(const ZipReader::View& view, int index) {
    if (reader_.Name(index).empty()) {
      // "..", "/", "C:": made safe, it names the install folder itself.
      sys::Log("unpack entry %d: its name leaves nothing to write; skipped", index + 1);
      return true;
    }
    const ExtractResult extracted = view.Extract(index, staging_, &halt_);
    if (extracted.ok()) return true;
    if (extracted.step != ExtractResult::kStopped) {
      const std::lock_guard<std::mutex> hold(lock_);
      if (failed_ < 0) {
        failed_ = index;
        error_ = extracted.error;
      }
    }
    halt_ = true;  // the first failure stops them all
    return false;
  }

  const ZipReader& reader_;
  const InstallRoot& staging_;
  const std::vector<std::vector<int>>& groups_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> halt_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  int done_ = 0;
  int ended_ = 0;
  bool finished_ = false;
  int failed_ = -1;
  DWORD error_ = 0;
};

struct ThreadStart {
  StageRun* run;
  int threads;
};

DWORD WINAPI StageThread(void* parameter) {
  const auto* start = static_cast<const ThreadStart*>(parameter);
  start->run->Work();
  start->run->ThreadEnded(start->threads);
  return 0;
}

}  // namespace

std::vector<std::vector<int>> EntryGroups(const ZipReader& reader) {
  std::vector<std::vector<int>> groups;
  std::unordered_map<std::wstring, size_t> group_of;
  for (int i = 0; i < reader.Count(); ++i) {
    // An empty name writes nothing: a group of its own.
    if (reader.Name(i).empty()) {
      groups.push_back({i});
      continue;
    }
    const auto [at, added] = group_of.emplace(FoldedName(reader.Name(i)), groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(i);
  }
  // The largest first: the last group a thread takes is then a small one, and
  // no thread is left decoding a large entry while the others wait.
  std::vector<uint64_t> sizes(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    for (int i : groups[g]) sizes[g] += reader.Size(i);
  }
  std::vector<size_t> order(groups.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(),
                   [&sizes](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  std::vector<std::vector<int>> sorted;
  sorted.reserve(groups.size());
  for (size_t g : order) sorted.push_back(std::move(groups[g]));
  return sorted;
}

int UnpackThreads(size_t groups) {
  const DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  const size_t wanted = std::min<size_t>({static_cast<size_t>(kMaxUnpackThreads),
                                          cores > 0 ? cores : 1, groups});
  return wanted > 0 ? static_cast<int>(wanted) : 1;
}

StageOutcome StageEntries(const ZipReader& reader, const InstallRoot& staging,
                          const std::function<void(int)>& progress,
                          const std::atomic<bool>& stop, int threads) {
  const std::vector<std::vector<int>> groups = EntryGroups(reader);
  StageRun run(reader, staging, groups);
  // Every thread is told how many there are before any starts, so the last to
  // end knows it is the last.
  ThreadStart start{&run, 0};
  std::vector<sys::OwnedHandle> started;
  std::vector<HANDLE> suspended;
  for (int i = 0; i < threads; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, &StageThread, &start, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) break;
    started.emplace_back(thread);
    suspended.push_back(thread);
  }
  if (started.empty()) return {false, -1, GetLastError()};
  start.threads = static_cast<int>(started.size());
  for (HANDLE thread : suspended) ResumeThread(thread);
  run.Watch(progress, stop, reader.Count());
  run.Halt();  // nothing is left to do, or the stop came: either way they end now
  std::vector<HANDLE> handles;
  for (const sys::OwnedHandle& thread : started) handles.push_back(thread.get());
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
  return {stop.load(), run.failed(), run.error()};
}

}  // namespace install
