#include "staged_switch.h"

#include <atomic>
#include <utility>
#include <vector>

#include "displace.h"
#include "switch_record.h"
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

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

const CheckedFolder::Entry* FindEntry(const std::vector<CheckedFolder::Entry>& entries,
                                      const std::wstring& name) {
  for (const CheckedFolder::Entry& entry : entries) {
    if (SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Everything the switch does, opened and checked before it begins: the target
// folders that exist and every staged file in them, each held by a handle; a
// staged folder whose target is missing moves whole. A staged folder whose
// target exists trades places with it: the earlier version's files that the
// new one does not carry go into the staged folder first, then the old folder
// is renamed into the replaced folder and the staged one takes its name. The
// switch itself is then renames only, a few per folder, so the time the
// install folder holds two versions is as short as it can be.
class SwitchPlan {
 public:
  // Walks the staging folder. 0 or the failure, before anything has moved.
  SwitchOutcome Make(const InstallRoot& root, const InstallRoot& staging) {
    root_ = &root.folder();
    staging_ = &staging;
    return Walk(staging.folder(), root.folder().Duplicate(), L"");
  }

  // The renames. A target in use (a running program) is moved aside first.
  SwitchOutcome Run(const InstallRoot& root) {
    for (size_t i = 0; i < moves_.size(); ++i) {
      Move& move = moves_[i];
      const CheckedFolder& folder = targets_[move.folder];
      PauseForTests(TestPause::kSwitch);
      if (move.kind == Move::kTrade) {
        SwitchOutcome traded = Trade(root, move, folder, static_cast<int>(i));
        if (!traded.ok()) return traded;
        continue;
      }
      if (move.kind == Move::kFolder) {
        if (sys::RenameInFolder(move.staged.get(), folder.handle(), move.name, false)) continue;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return {error, move.relative};
        // Made since the plan: its files go one by one after all.
        SwitchOutcome moved = OneByOne(root, move, folder.Child(move.name, true));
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

  // The folder the earlier version's traded folders go into, once made.
  FileIdentity ReplacedIdentity() const {
    return replaced_.valid() ? IdentityOf(replaced_.handle()) : FileIdentity{};
  }

  // The earlier version's traded folders, once the switch is over (the plan's
  // handles go first: a folder still open elsewhere is not deleted). 0 or the
  // first error.
  DWORD RemoveReplaced() {
    moves_.clear();
    holders_.clear();
    targets_.clear();
    return replaced_.valid() ? replaced_.RemoveTree(root_) : 0;
  }

 private:
  struct Carry {
    OwnedHandle item;  // an earlier file or folder the new version does not carry
    size_t into = 0;   // the staged folder it goes into, in holders_
    std::wstring name;
  };

  struct Move {
    enum Kind { kFile, kFolder, kTrade };
    OwnedHandle staged;
    size_t folder = 0;  // in targets_
    std::wstring name;
    std::wstring relative;  // for the log
    Kind kind = kFile;
    std::wstring staged_path;  // a folder's final path, should its files have to go one by one
    CheckedFolder old;         // kTrade: the earlier version's folder
    std::vector<Carry> carries;
  };

  // The staged folder `move` in place of the earlier one. The carried files go
  // first: a run that dies after any of these renames finds the journal, and its
  // walk puts every staged file where it belongs, the carried ones included.
  SwitchOutcome Trade(const InstallRoot& root, Move& move, const CheckedFolder& folder, int index) {
    for (Carry& carry : move.carries) {
      if (!sys::RenameInFolder(carry.item.get(), holders_[carry.into].handle(), carry.name,
                               false)) {
        return {GetLastError(), move.relative + carry.name};
      }
      carry.item.Reset();
    }
    // A name left there by an earlier run that could not delete it is not reused.
    bool moved_out = false;
    for (int attempt = 0; !moved_out && attempt < 100; ++attempt) {
      moved_out = sys::RenameInFolder(move.old.handle(), replaced_.handle(),
                                      std::to_wstring(index) + L"." + std::to_wstring(attempt),
                                      false);
      if (!moved_out && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (!moved_out) {
      const DWORD error = GetLastError();
      if (!IsInUse(error)) return {error, move.relative};
      // Something below holds the folder in place: file by file, as a running
      // program is moved aside.
      return OneByOne(root, move, std::move(move.old));
    }
    PauseForTests(TestPause::kSwitch);
    if (!sys::RenameInFolder(move.staged.get(), folder.handle(), move.name, false)) {
      return {GetLastError(), move.relative};
    }
    return {};
  }

  SwitchOutcome OneByOne(const InstallRoot& root, Move& move, CheckedFolder target) {
    SwitchPlan inside;
    inside.root_ = root_;
    const CheckedFolder staged(std::move(move.staged), std::move(move.staged_path));
    SwitchOutcome moved = inside.Walk(staged, std::move(target), move.relative, false);
    if (moved.ok()) moved = inside.Run(root);
    return moved;
  }

  // Whether the staged folder `from` can trade places with the earlier `to`:
  // no file of `to` that the new version replaces is in use, and every file or
  // folder it keeps could be opened to be carried over into `from`.
  bool CanTrade(const CheckedFolder& from, const CheckedFolder& to, std::vector<Carry>* carries) {
    std::vector<CheckedFolder::Entry> staged;
    std::vector<CheckedFolder::Entry> earlier;
    if (!from.List(&staged) || !to.List(&earlier)) return false;
    size_t into = 0;
    bool held = false;
    for (const CheckedFolder::Entry& entry : earlier) {
      const CheckedFolder::Entry* same = FindEntry(staged, entry.name);
      DWORD error = 0;
      if (same == nullptr) {
        OwnedHandle item = OpenChild(to.handle(), entry.name, DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_OPEN, 0, &error);
        if (!item.valid()) return false;
        if (!held) {
          into = holders_.size();
          holders_.push_back(from.Duplicate());
          if (!holders_.back().valid()) return false;
          held = true;
        }
        carries->push_back({std::move(item), into, entry.name});
      } else if (same->is_folder != entry.is_folder) {
        return false;
      } else if (entry.is_folder) {
        const CheckedFolder staged_child = from.Child(entry.name, false);
        const CheckedFolder earlier_child = to.Child(entry.name, false);
        if (!staged_child.valid() || !earlier_child.valid() ||
            !CanTrade(staged_child, earlier_child, carries)) {
          return false;
        }
      } else {
        // What a running program or an open document holds cannot be opened
        // for writing; such a file is moved aside one by one, as it always was.
        const OwnedHandle probe = OpenChild(to.handle(), entry.name, FILE_WRITE_DATA | DELETE,
                                            FILE_OPEN, FILE_NON_DIRECTORY_FILE, &error);
        if (!probe.valid()) return false;
      }
    }
    return true;
  }

  // Whether everything below the staged folder `folder` is the unpack's own
  // (a folder that moves whole takes all of it along). 0 or the first name
  // another program put there (ERROR_ALREADY_EXISTS).
  SwitchOutcome CheckOwn(const CheckedFolder& folder, const std::wstring& relative) const {
    if (staging_ == nullptr || !staging_->made_new()) return {};
    std::vector<CheckedFolder::Entry> entries;
    if (!folder.List(&entries)) return {GetLastError(), relative};
    for (const CheckedFolder::Entry& entry : entries) {
      const std::wstring name = relative + entry.name;
      if (!staging_->IsOwn(name)) return {ERROR_ALREADY_EXISTS, name};
      if (!entry.is_folder) continue;
      const CheckedFolder child = folder.Child(entry.name, false, false);
      if (!child.valid()) return {child.error(), name + L'\\'};
      SwitchOutcome inside = CheckOwn(child, name + L'\\');
      if (!inside.ok()) return inside;
    }
    return {};
  }

  SwitchOutcome Walk(const CheckedFolder& from, CheckedFolder to, const std::wstring& relative,
                     bool trade = true) {
    if (!to.valid()) return {to.error(), relative};
    const size_t to_index = targets_.size();
    targets_.push_back(std::move(to));
    std::vector<CheckedFolder::Entry> entries;
    if (!from.List(&entries)) return {GetLastError(), relative};
    for (const CheckedFolder::Entry& entry : entries) {
      // Only what the unpack made moves: never a name another program put there.
      if (staging_ != nullptr && !staging_->IsOwn(relative + entry.name)) {
        return {ERROR_ALREADY_EXISTS, relative + entry.name};
      }
      if (entry.is_folder) {
        const std::wstring name = relative + entry.name + L'\\';
        CheckedFolder staged = from.Child(entry.name, false);
        if (!staged.valid()) return {staged.error(), name};
        CheckedFolder target = targets_[to_index].Child(entry.name, false);
        const bool moves_whole = (!target.valid() && IsMissing(target.error())) ||
                                 (trade && target.valid());
        if (moves_whole) {
          SwitchOutcome own = CheckOwn(staged, name);
          if (!own.ok()) return own;
        }
        if (!target.valid() && IsMissing(target.error())) {
          // Nothing of an earlier version there (a fresh install, a new folder).
          moves_.push_back(FolderMove(std::move(staged), to_index, entry.name, name));
          continue;
        }
        if (trade && target.valid()) {
          std::vector<Carry> carries;
          if (CanTrade(staged, target, &carries) && HaveReplacedFolder()) {
            Move move = FolderMove(std::move(staged), to_index, entry.name, name);
            move.kind = Move::kTrade;
            move.old = std::move(target);
            move.carries = std::move(carries);
            moves_.push_back(std::move(move));
            continue;
          }
        }
        SwitchOutcome walked = Walk(staged, std::move(target), name, trade);
        if (!walked.ok()) return walked;
        continue;
      }
      DWORD error = 0;
      OwnedHandle staged =
          from.ChildFile(entry.name, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &error);
      if (!staged.valid()) return {error, relative + entry.name};
      Move move;
      move.staged = std::move(staged);
      move.folder = to_index;
      move.name = entry.name;
      move.relative = relative + entry.name;
      moves_.push_back(std::move(move));
    }
    return {};
  }

  static Move FolderMove(CheckedFolder staged, size_t folder, const std::wstring& name,
                         const std::wstring& relative) {
    Move move;
    move.staged_path = staged.final_path();
    move.staged = staged.TakeHandle();
    move.folder = folder;
    move.name = name;
    move.relative = relative;
    move.kind = Move::kFolder;
    return move;
  }

  // The folder the earlier version's traded folders go into, made when first
  // needed. Made new, never one another program put there (a trade is then not
  // made: the files go one by one).
  bool HaveReplacedFolder() {
    if (replaced_.valid()) return true;
    bool made = false;
    CheckedFolder folder = root_->Child(kReplacedName, true, true, &made);
    if (made) replaced_ = std::move(folder);
    return replaced_.valid();
  }

  const CheckedFolder* root_ = nullptr;
  // Whose names are checked (null: a plan made after the check, inside the switch).
  const InstallRoot* staging_ = nullptr;
  CheckedFolder replaced_;
  std::vector<CheckedFolder> targets_;
  std::vector<CheckedFolder> holders_;  // staged folders that take carried files
  std::vector<Move> moves_;
};

DWORD DeleteJournal(const InstallRoot& root) {
  PauseForTests(TestPause::kSwitch);
  DWORD error = 0;
  OwnedHandle journal = root.folder().ChildFile(
      kJournalName, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &error);
  if (!journal.valid()) return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  return DeleteAndClose(std::move(journal)) ? 0 : GetLastError();
}

// For people and tests: what proves the switch is its record (switch_record.h).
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

// The earlier version's folders a finished switch traded out: nothing of them is
// used any more, wherever the run that made them stopped; nor is anything of a
// folder of that name that no switch of this installer recorded.
void RemoveReplacedFolder(const InstallRoot& root, const SwitchRecord& record) {
  InstallRoot replaced = root.Below(kReplacedName, false);
  if (!replaced.valid()) {
    if (!IsMissing(replaced.error())) root.folder().RemoveChild(kReplacedName, &root.folder());
    return;
  }
  const bool ours = record.found && record.replaced.known() &&
                    IdentityOf(replaced.folder().handle()) == record.replaced;
  const DWORD error = replaced.Remove();
  sys::Log("recovery: %s %s", ours ? "the earlier version's replaced folders"
                                   : "a replaced folder no switch of this installer recorded",
           error == 0 ? "removed" : "not removed whole");
}

// Removes what stands at `name` in the install folder as a leftover nothing proves ours.
bool RemoveUnproven(const InstallRoot& root, const wchar_t* name) {
  const DWORD error = root.folder().RemoveChild(name, &root.folder());
  if (error == 0 || IsMissing(error)) return true;
  sys::Log("recovery: %s not removed whole, error %lu", sys::WideToUtf8(name).c_str(),
           static_cast<unsigned long>(error));
  return false;
}

// Finishes the recorded switch from `staging`. False when it stays unfinished.
bool FinishSwitch(const InstallRoot& root, const FileIdentity& install,
                  const SwitchRecord& record, const InstallRoot& staging) {
  const SwitchScope scope;
  sys::Log("recovery: a switch was interrupted; finishing it");
  SwitchPlan plan;
  SwitchOutcome outcome = plan.Make(root, staging);
  // A replaced folder made now is this switch's too, should this run die as well.
  const FileIdentity replaced = plan.ReplacedIdentity();
  if (outcome.ok() && replaced.known() && !(replaced == record.replaced)) {
    outcome = {RecordSwitch(install, {true, record.staging, replaced}), L"switch record"};
  }
  if (outcome.ok()) outcome = plan.Run(root);
  const int moved = plan.size();
  plan.RemoveReplaced();
  if (!outcome.ok()) {
    sys::Log("recovery: %s: error %lu; the switch stays unfinished",
             sys::WideToUtf8(outcome.name).c_str(), outcome.error);
    return false;
  }
  const DWORD error = DeleteJournal(root);
  if (error != 0) {
    sys::Log("recovery: the journal cannot be deleted, error %lu",
             static_cast<unsigned long>(error));
    return false;
  }
  ForgetSwitch(install);
  sys::Log("recovery: switch finished, %d renames", moved);
  return true;
}

}  // namespace

bool RecoverInstallFolder(const InstallRoot& root) {
  const FileIdentity install = IdentityOf(root.folder().handle());
  const SwitchRecord record = ReadSwitchRecord(install);
  // Anything at the journal's name: a file, a folder, a link.
  DWORD journal_error = 0;
  const bool journal = OpenChild(root.folder().handle(), kJournalName, FILE_READ_ATTRIBUTES,
                                 FILE_OPEN, 0, &journal_error)
                           .valid() ||
                       !IsMissing(journal_error);
  InstallRoot staging = root.Below(kStagingName, false);
  const bool staging_there = staging.valid() || !IsMissing(staging.error());
  // Old files only, whatever stopped the run that left it; gone first, so that
  // the names of the traded folders below are free again.
  RemoveReplacedFolder(root, record);
  bool whole = true;
  if (record.found && staging.valid() &&
      IdentityOf(staging.folder().handle()) == record.staging) {
    if (!FinishSwitch(root, install, record, staging)) return false;
  } else {
    // Nothing here proves a switch of this installer: whatever stands at the
    // journal's and the staging folder's names is removed (links as links,
    // nothing followed) and no file of it is switched.
    if (record.found) {
      sys::Log(staging_there ? "recovery: the staging folder is not the one this installer's "
                               "switch recorded; removing it, nothing of it is switched"
                             : "recovery: the recorded switch has no staging folder left");
      ForgetSwitch(install);
    } else if (journal) {
      sys::Log("recovery: a journal that no switch of this installer recorded (not written by "
               "it); removing it%s, nothing is switched",
               staging_there ? " and the staging folder" : "");
    } else if (staging_there) {
      sys::Log("recovery: a staging folder without a journal (a stopped unpack); removing it");
    }
    if (journal) whole = RemoveUnproven(root, kJournalName);
  }
  if (staging_there) {
    const DWORD error = staging.valid() ? staging.Remove()
                                        : root.folder().RemoveChild(kStagingName, &root.folder());
    if (error != 0 && !IsMissing(error)) {
      sys::Log("recovery: the staging folder was not removed whole, error %lu",
               static_cast<unsigned long>(error));
      whole = false;
    }
  }
  RemoveSetAsideFiles(root);
  return whole;
}

void RecoverInstallFolder(const std::wstring& install_dir) {
  const InstallRoot root = InstallRoot::Open(install_dir);
  if (root.valid()) RecoverInstallFolder(root);
}

SwitchOutcome SwitchStaged(const InstallRoot& root, InstallRoot staging) {
  SwitchPlan plan;
  SwitchOutcome outcome = plan.Make(root, staging);
  if (!outcome.ok()) return outcome;
  const SwitchScope scope;
  // Written before the journal, where no program of the user's can write: what
  // proves to the next run that the switch it finds is this one.
  const FileIdentity install = IdentityOf(root.folder().handle());
  const DWORD record_error = RecordSwitch(
      install, {true, IdentityOf(staging.folder().handle()), plan.ReplacedIdentity()});
  if (record_error != 0) return {record_error, L"switch record"};
  LARGE_INTEGER frequency{};
  LARGE_INTEGER started{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  const DWORD journal_error = WriteJournal(root);
  if (journal_error != 0) {
    ForgetSwitch(install);
    return {journal_error, kJournalName};
  }
  outcome = plan.Run(root);
  if (outcome.ok()) outcome = {DeleteJournal(root), kJournalName};
  if (!outcome.ok()) {
    outcome.begun = true;
    return outcome;
  }
  ForgetSwitch(install);
  LARGE_INTEGER ended{};
  QueryPerformanceCounter(&ended);
  const double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) /
                         static_cast<double>(frequency.QuadPart);
  sys::Log("switch: %d renames in %.0f ms", plan.size(), seconds * 1000);
  // What is left are the earlier version's traded folders and empty staged ones;
  // a failure here leaves nothing a later run minds.
  plan.RemoveReplaced();
  staging.Remove();
  return {0, L"", true, seconds};
}

bool SwitchInProgress() { return switches_in_progress > 0; }

}  // namespace install
