#include "staged_switch.h"

#include <utility>
#include <vector>

#include "displace.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "test_pause.h"

namespace install {
namespace {

// Only these mean the target itself is in the way; moving it aside frees its name.
bool IsInUse(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

class Mover {
 public:
  explicit Mover(const InstallRoot& root) : root_(root) {}

  // Moves everything below `from` into the same places below `to`.
  SwitchOutcome MoveTree(const CheckedFolder& from, const CheckedFolder& to,
                         const std::wstring& relative) {
    std::vector<CheckedFolder::Entry> entries;
    if (!from.List(&entries)) return {GetLastError(), relative};
    for (const CheckedFolder::Entry& entry : entries) {
      const std::wstring name = relative + entry.name;
      if (entry.is_folder) {
        const CheckedFolder staged = from.Child(entry.name, false);
        if (!staged.valid()) return {staged.error(), name + L'\\'};
        const CheckedFolder target = to.Child(entry.name, true);
        if (!target.valid()) return {target.error(), name + L'\\'};
        SwitchOutcome moved = MoveTree(staged, target, name + L'\\');
        if (!moved.ok()) return moved;
        continue;
      }
      DWORD error = 0;
      const OwnedHandle staged =
          from.ChildFile(entry.name, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &error);
      if (!staged.valid()) return {error, name};
      PauseForTests(TestPause::kSwitch);
      // The name is replaced, never written into: a target with a second name
      // (a hard link) keeps its bytes under that other name.
      if (!RenameInto(staged.get(), to.handle(), entry.name, true)) {
        error = GetLastError();
        if (!IsInUse(error) || !DisplaceFile(root_, to, entry.name, index_)) return {error, name};
        sys::Log("switch %s: error %lu, in use; moved aside", sys::WideToUtf8(name).c_str(),
                 static_cast<unsigned long>(error));
        if (!RenameInto(staged.get(), to.handle(), entry.name, true)) return {GetLastError(), name};
      }
      ++index_;
    }
    return {};
  }

  int moved() const { return index_; }

 private:
  const InstallRoot& root_;
  int index_ = 0;  // files moved so far; numbers the displaced names
};

// Every folder the staged files go to, made or opened and checked before the
// journal: a link in a folder's place fails the upgrade before anything moves.
SwitchOutcome PrepareFolders(const CheckedFolder& from, const CheckedFolder& to,
                             const std::wstring& relative) {
  std::vector<CheckedFolder::Entry> entries;
  if (!from.List(&entries)) return {GetLastError(), relative};
  for (const CheckedFolder::Entry& entry : entries) {
    if (!entry.is_folder) continue;
    const std::wstring name = relative + entry.name + L'\\';
    const CheckedFolder staged = from.Child(entry.name, false);
    if (!staged.valid()) return {staged.error(), name};
    const CheckedFolder target = to.Child(entry.name, true);
    if (!target.valid()) return {target.error(), name};
    SwitchOutcome prepared = PrepareFolders(staged, target, name);
    if (!prepared.ok()) return prepared;
  }
  return {};
}

SwitchOutcome MoveAll(const InstallRoot& root, const InstallRoot& staging, int* moved) {
  Mover mover(root);
  const SwitchOutcome outcome = mover.MoveTree(staging.folder(), root.folder(), L"");
  *moved = mover.moved();
  return outcome;
}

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

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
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
    sys::Log("recovery: a switch was interrupted; finishing it");
    int moved = 0;
    if (staging.valid()) {
      const SwitchOutcome outcome = MoveAll(root, staging, &moved);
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
    sys::Log("recovery: switch finished, %d files moved", moved);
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
  LARGE_INTEGER frequency{};
  LARGE_INTEGER started{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  const SwitchOutcome prepared = PrepareFolders(staging.folder(), root.folder(), L"");
  if (!prepared.ok()) return prepared;
  const DWORD journal_error = WriteJournal(root);
  if (journal_error != 0) return {journal_error, kJournalName};
  int moved = 0;
  SwitchOutcome outcome = MoveAll(root, staging, &moved);
  if (outcome.ok()) outcome = {DeleteJournal(root), kJournalName};
  if (!outcome.ok()) {
    outcome.begun = true;
    return outcome;
  }
  LARGE_INTEGER ended{};
  QueryPerformanceCounter(&ended);
  const double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) /
                         static_cast<double>(frequency.QuadPart);
  sys::Log("switch: %d files in %.0f ms", moved, seconds * 1000);
  // What is left are empty folders; a failure here leaves nothing a later run minds.
  staging.Remove();
  return {0, L"", true, seconds};
}

}  // namespace install
