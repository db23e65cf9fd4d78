#include "parallel_stage.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sys/owned_handle.h"
#include "sys/support_log.h"
#include "test_pause.h"
#include "unpack.h"

namespace install {
namespace {

// How often the waiting thread looks at the stop flag while no entry ends (ms).
constexpr DWORD kStopLookMs = 10;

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

// What the threads share. Counters are atomic; each entry done sets `changed_`,
// which the calling thread waits on.
class StageRun {
 public:
  StageRun(const ZipReader& reader, const InstallRoot& staging, const EntryGroups& groups)
      : reader_(reader),
        staging_(staging),
        groups_(groups),
        changed_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  // One thread's work: groups one after another until none is left or the run halts.
  void Work() {
    const std::unique_ptr<ZipReader::View> view = reader_.NewView();
    for (size_t group = next_++; group < groups_.count() && !halt_; group = next_++) {
      for (size_t at = groups_.starts[group]; at < groups_.starts[group + 1]; ++at) {
        if (halt_ || !Extract(*view, groups_.entries[at])) return;
        ++done_;
        SetEvent(changed_.get());
        PauseForTests(TestPause::kStage);
      }
    }
  }

  void ThreadEnded() {
    ++ended_;
    SetEvent(changed_.get());
  }

  // Until every thread has ended: reports each new percentage as entries are
  // done to `progress` (never once `stop` is seen) and halts the threads on `stop`.
  void Watch(const std::function<void(int)>& progress, const std::atomic<bool>& stop,
             int threads, int count) {
    int shown = -1;
    for (int reported = 0;;) {
      const bool ended = ended_ == threads;  // read before done_: then nothing is missed
      for (const int done = done_; reported < done && !stop; ++reported) {
        // Thousands of entries make 45 values: the same one again repaints nothing.
        const int percent = UnpackProgress(reported, count);
        if (progress && percent != shown) progress(percent);
        shown = percent;
      }
      if (stop) {
        halt_ = true;
        return;
      }
      if (ended) return;
      WaitForSingleObject(changed_.get(), kStopLookMs);
    }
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
    int none = -1;
    // The first failure is the one reported; it stops them all.
    if (extracted.step != ExtractResult::kStopped && failed_.compare_exchange_strong(none, index)) {
      error_ = extracted.error;  // read once every thread has ended
    }
    halt_ = true;
    return false;
  }

  const ZipReader& reader_;
  const InstallRoot& staging_;
  const EntryGroups& groups_;
  const sys::OwnedHandle changed_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> halt_{false};
  std::atomic<int> done_{0};
  std::atomic<int> ended_{0};
  std::atomic<int> failed_{-1};
  DWORD error_ = 0;
};

DWORD WINAPI StageThread(void* run) {
  static_cast<StageRun*>(run)->Work();
  static_cast<StageRun*>(run)->ThreadEnded();
  return 0;
}

// qsort's comparators (the C runtime's sort: no template code in the installer).
struct Named {
  const std::wstring* folded;
  int index;
};

int ByName(const void* left, const void* right) {
  const auto* a = static_cast<const Named*>(left);
  const auto* b = static_cast<const Named*>(right);
  const int order = a->folded->compare(*b->folded);
  return order != 0 ? order : a->index - b->index;
}

struct Group {
  uint64_t size;
  int first;  // its first entry in archive order
  size_t at;  // where it begins in the entries sorted by name
  size_t length;
};

int LargestFirst(const void* left, const void* right) {
  const auto* a = static_cast<const Group*>(left);
  const auto* b = static_cast<const Group*>(right);
  if (a->size != b->size) return a->size > b->size ? -1 : 1;
  return a->first - b->first;
}

}  // namespace

EntryGroups GroupEntries(const ZipReader& reader) {
  const int count = reader.Count();
  std::vector<std::wstring> folded(static_cast<size_t>(count));
  std::vector<Named> by_name(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    folded[i] = FoldedName(reader.Name(i));
    by_name[i] = {&folded[i], i};
  }
  // Entries side by side when they name one file, in archive order among them;
  // an empty name writes nothing and stays alone.
  std::qsort(by_name.data(), by_name.size(), sizeof(Named), &ByName);
  std::vector<Group> groups;
  for (size_t at = 0; at < by_name.size(); ++at) {
    const std::wstring& name = *by_name[at].folded;
    if (groups.empty() || name.empty() || name != *by_name[at - 1].folded) {
      groups.push_back({0, by_name[at].index, at, 0});
    }
    groups.back().size += reader.Size(by_name[at].index);
    ++groups.back().length;
  }
  // The largest first: the last group a thread takes is then a small one, and
  // no thread is left decoding a large entry while the others wait.
  std::qsort(groups.data(), groups.size(), sizeof(Group), &LargestFirst);
  EntryGroups plan;
  plan.entries.reserve(by_name.size());
  for (const Group& group : groups) {
    plan.starts.push_back(plan.entries.size());
    for (size_t at = group.at; at < group.at + group.length; ++at) {
      plan.entries.push_back(by_name[at].index);
    }
  }
  plan.starts.push_back(plan.entries.size());
  return plan;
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
  const EntryGroups groups = GroupEntries(reader);
  StageRun run(reader, staging, groups);
  std::vector<sys::OwnedHandle> started;
  std::vector<HANDLE> handles;
  for (int i = 0; i < threads; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, &StageThread, &run, 0, nullptr);
    if (thread == nullptr) break;
    started.emplace_back(thread);
    handles.push_back(thread);
  }
  // Without one thread of its own nothing is staged: the system is out of resources.
  if (started.empty()) return {false, -1, GetLastError()};
  run.Watch(progress, stop, static_cast<int>(started.size()), reader.Count());
  run.Halt();  // every thread has ended, or the stop came: either way they end now
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
  return {stop.load(), run.failed(), run.error()};
}

}  // namespace install
