#include "staged_switch.h"

#include <atomic>
#include <utility>
#include <vector>

#include "displace.h"
#include "sys/nt_file.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "test_pause.h"

namespace install {
namespace {

std::atomic<int> switches_in_progress{0};

// Counts a switch from before its journal is written until it has ended.
class SwitchScope {
 public:
  SwitchScope() { ++switches_in_progress; }
  ~SwitchScope() { --switches_in_progress; }
  SwitchScope(const SwitchScope&) = delete;
  SwitchScope& operator=(const SwitchScope&) = delete;
};

// Only these mean the target itself is in the way; moving it aside frees its name.
bool IsInUse(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Everything the switch does, opened and checked before it begins: the target
// folders that exist and every staged file in them, each held by a handle; a
// staged folder whose target is missing moves whole. The switch itself is then
// renames only, so the time the install folder holds two versions is as short
// as it can be.
class SwitchPlan {
 public:
  // Walks the staging folder. 0 or the failure, before anything has moved.
  SwitchOutcome Make(const InstallRoot& root, const InstallRoot& staging) {
    return Walk(staging.folder(), root.folder().Duplicate(), L"");
  }

  // The renames. A target in use (a running program) is moved aside first.
  SwitchOutcome Run(const InstallRoot& root) {
    for (size_t i = 0; i < moves_.size(); ++i) {
      Move& move = moves_[i];
      const CheckedFolder& folder = targets_[move.folder];
      PauseForTests(TestPause::kSwitch);
      if (move.folder_move) {
        if (sys::RenameInFolder(move.staged.get(), folder.handle(), move.name, false)) continue;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return {error, move.relative};
        // Made since the plan: its files go one by one after all.
        SwitchPlan inside;
        const CheckedFolder staged(std::move(move.staged), std::move(move.staged_path));
        SwitchOutcome moved = inside.Walk(staged, folder.Child(move.name, true), move.relative);
        if (moved.ok()) moved = inside.Run(root);
        if (!moved.ok()) return moved;
        continue;
      }
      // The name is replaced, never written into: a target with a second name
      // (a hard link) keeps its bytes under that other name.
      if (sys::RenameInFolder(move.staged.get(), folder.handle(), move.name, true)) continue;
      const DWORD error = GetLastError();
      const int index = static_cast<int>(i);
      if (!IsInUse(error) || !DisplaceFile(root, folder, move.name, index)) {
        return {error, move.relative};
      }
      sys::Log("switch %s: error %lu, in use; moved aside", sys::WideToUtf8(move.relative).c_str(),
               static_cast<unsigned long>(error));
      if (!sys::RenameInFolder(move.staged.get(), folder.handle(), move.name, true)) {
        return {GetLastError(), move.relative};
      }
    }
    return {};
  }

  int size() const { return static_cast<int>(moves_.size()); }

 private:
  struct Move {
    OwnedHandle staged;
    size_t folder = 0;  // in targets_
    std::wstring name;
    std::wstring relative;  // for the log
    // A staged folder whose target does not exist: it moves whole, with one rename.
    bool folder_move = false;
    std::wstring staged_path;  // its final path, should its files have to go one by one
  };

  SwitchOutcome Walk(const CheckedFolder& from, CheckedFolder to, const std::wstring& relative) {
    if (!to.valid()) return {to.error(), relative};
    const size_t to_index = targets_.size();
    targets_.push_back(std::move(to));
    std::vector<CheckedFolder::Entry> entries;
    if (!from.List(&entries)) return {GetLastError(), relative};
    for (const CheckedFolder::Entry& entry : entries) {
      if (entry.is_folder) {
        const std::wstring name = relative + entry.name + L'\\';
        CheckedFolder staged = from.Child(entry.name, false);
        if (!staged.valid()) return {staged.error(), name};
        CheckedFolder target = targets_[to_index].Child(entry.name, false);
        if (!target.valid() && IsMissing(target.error())) {
          // Nothing of an earlier version there (a fresh install, a new folder).
          std::wstring path = staged.final_path();
          moves_.push_back(
              {staged.TakeHandle(), to_index, entry.name, name, true, std::move(path)});
          continue;
        }
        SwitchOutcome walked = Walk(staged, std::move(target), name);
        if (!walked.ok()) return walked;
        continue;
      }
      DWORD error = 0;
      OwnedHandle staged =
          from.ChildFile(entry.name, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &error);
      if (!staged.valid()) return {error, relative + entry.name};
      moves_.push_back({std::move(staged), to_index, entry.name, relative + entry.name, false, {}});
    }
    return {};
  }

  std::vector<CheckedFolder> targets_;
  std::vector<Move> moves_;
};

DWORD DeleteJournal(const InstallRoot& root) {
  DWORD error = 0;
  OwnedHandle journal = root.folder().ChildFile(
      kJournalName, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &error);
  if (!journal.valid()) return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  return DeleteAndClose(std::move(journal)) ? 0 : GetLastError();
}

DWORD WriteJournal(const InstallRoot& root) {
  TargetFile journal = root.OpenForWrite(kJournalName, 0, FILE_FLAG_WRITE_THROUGH);
  if (!journal.valid()) return journal.error();
  static constexpr char kText[] =
      "A switch from the staging folder setup-staging~1 has begun; the next run finishes it.\r\n";
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  if (!journal.Write(kText, sizeof(kText) - 1) || !journal.Flush()) {
    const DWORD error = GetLastError();
    journal.Discard();
    return error;
  }
  return journal.Finish(now) ? 0 : GetLastError();
}

}  // namespace

bool RecoverInstallFolder(const InstallRoot& root) {
  DWORD journal_error = 0;
  const bool journal =
      root.folder().ChildFile(kJournalName, FILE_READ_ATTRIBUTES, &journal_error).valid();
  InstallRoot staging = root.Below(kStagingName, false);
  if (!journal && !IsMissing(journal_error)) {
    sys::Log("recovery: the journal cannot be opened, error %lu",
             static_cast<unsigned long>(journal_error));
    return false;
  }
  if (!staging.valid() && !IsMissing(staging.error())) {
    sys::Log("recovery: the staging folder cannot be opened, error %lu",
             static_cast<unsigned long>(staging.error()));
    return false;
  }
  if (journal) {
    const SwitchScope scope;
    sys::Log("recovery: a switch was interrupted; finishing it");
    int moved = 0;
    if (staging.valid()) {
      SwitchPlan plan;
      SwitchOutcome outcome = plan.Make(root, staging);
      if (outcome.ok()) outcome = plan.Run(root);
      moved = plan.size();
      if (!outcome.ok()) {
        sys::Log("recovery: %s: error %lu; the switch stays unfinished",
                 sys::WideToUtf8(outcome.name).c_str(), outcome.error);
        return false;
      }
    }
    const DWORD error = DeleteJournal(root);
    if (error != 0) {
      sys::Log("recovery: the journal cannot be deleted, error %lu",
               static_cast<unsigned long>(error));
      return false;
    }
    sys::Log("recovery: switch finished, %d renames", moved);
  } else if (staging.valid()) {
    sys::Log("recovery: a staging folder without a journal (a stopped unpack); removing it");
  }
  if (staging.valid()) {
    const DWORD error = staging.Remove();
    if (error != 0) {
      sys::Log("recovery: the staging folder was not removed whole, error %lu",
               static_cast<unsigned long>(error));
      return false;
    }
  }
  return true;
}

void RecoverInstallFolder(const std::wstring& install_dir) {
  const InstallRoot root = InstallRoot::Open(install_dir);
  if (root.valid()) RecoverInstallFolder(root);
}

SwitchOutcome SwitchStaged(const InstallRoot& root, InstallRoot staging) {
  SwitchPlan plan;
  SwitchOutcome outcome = plan.Make(root, staging);
  if (!outcome.ok()) return outcome;
  LARGE_INTEGER frequency{};
  LARGE_INTEGER started{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  const SwitchScope scope;
  const DWORD journal_error = WriteJournal(root);
  if (journal_error != 0) return {journal_error, kJournalName};
  outcome = plan.Run(root);
  if (outcome.ok()) outcome = {DeleteJournal(root), kJournalName};
  if (!outcome.ok()) {
    outcome.begun = true;
    return outcome;
  }
  LARGE_INTEGER ended{};
  QueryPerformanceCounter(&ended);
  const double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) /
                         static_cast<double>(frequency.QuadPart);
  sys::Log("switch: %d renames in %.0f ms", plan.size(), seconds * 1000);
  // What is left are empty folders; a failure here leaves nothing a later run minds.
  staging.Remove();
  return {0, L"", true, seconds};
}

bool SwitchInProgress() { return switches_in_progress > 0; }

}  // namespace install
