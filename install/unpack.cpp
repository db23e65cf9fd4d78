/*
 * Installs a held package in three phases: checks of the whole archive, staging of every entry,
 * then the switch onto the targets. UnpackPackage runs them in that order with one ZipReader, and
 * Stage hands it the result of the middle phase. Until the switch writes its journal, a failure or
 * a stop costs no more than the staging folder; after that the outcome carries `switching`, and
 * the next run has to finish the work.
 */
#include "unpack.h"

#include <windows.h>

#include <string>
#include <utility>

#include "install_root.h"
#include "parallel_stage.h"
#include "staged_switch.h"
#include "sys/folders.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "test_pause.h"
#include "zip_reader.h"

namespace install {
namespace {

bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// The first entry whose name Windows could read as something else, or -1.
int FirstAmbiguousName(const ZipReader& reader) {
  for (int i = 0; i < reader.Count(); ++i) {
    if (!reader.IsUnambiguous(i)) return i;
  }
  return -1;
}

// The first file entry whose compression method the reader does not know, or -1.
int FirstUnreadableEntry(const ZipReader& reader) {
  for (int i = 0; i < reader.Count(); ++i) {
    // A folder entry passes whatever its method, as it has no data to decompress.
    if (!reader.IsReadable(i)) return i;
  }
  return -1;
}

bool FitsOnVolume(const ZipReader& reader, const std::wstring& install_dir) {
  ULARGE_INTEGER free_bytes{};
  // A failed query does not refuse the package: a volume that is too small then shows up as a
  // failed write.
  if (!GetDiskFreeSpaceExW(install_dir.c_str(), &free_bytes, nullptr, nullptr)) return true;
  // TotalSize stops at UINT64_MAX instead of wrapping, so huge declared sizes cannot add up to a
  // small sum. An exact fit passes.
  if (reader.TotalSize() <= free_bytes.QuadPart) return true;
  sys::Log("unpack refused: %llu bytes to unpack, %llu free, disk full",
           static_cast<unsigned long long>(reader.TotalSize()),
           static_cast<unsigned long long>(free_bytes.QuadPart));
  return false;
}

// An entry's Win32 error in words, for the support log.
const char* EntryErrorText(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "in use";
    case ERROR_CRC:
    case ERROR_INVALID_DATA: return "package data damaged";
    case ERROR_HANDLE_EOF: return "package data ends early";
    case ERROR_READ_FAULT: return "package unreadable";
    case ERROR_NOT_SUPPORTED: return "compression method not supported";
    case ERROR_NOT_ENOUGH_MEMORY: return "out of memory";
    case ERROR_INVALID_NAME: return "name refused";
    case ERROR_ALREADY_EXISTS: return "name taken by another program";
    case kErrorOutsideInstallFolder: return "path leads outside the install folder";
    // The log lines print the number beside these words, so a code not listed here can still be
    // told apart.
    default: return "write failed";
  }
}

// The entry that stopped the unpack.
void LogEntryFailure(const std::wstring& name, DWORD error) {
  sys::Log("unpack entry %s: error %lu, %s", sys::WideToUtf8(name).c_str(),
           static_cast<unsigned long>(error), EntryErrorText(error));
}

// ERROR_HANDLE_DISK_FULL gives kDiskFull, ERROR_CRC gives kEntryFailed. `switching` starts false;
// UnpackPackage sets it when the switch itself failed.
UnpackOutcome Failed(const std::wstring& name, DWORD error) {
  return {IsDiskFull(error) ? UnpackResult::kDiskFull : UnpackResult::kEntryFailed,
          {name, error, false}};
}

// Entries that are files of 0 bytes get a second extraction; folders are not listed.
void ExtractEmptyFilesAgain(const ZipReader& reader, const InstallRoot& root,
                            const std::atomic<bool>& stop) {
  for (int i = 0; i < reader.Count() && !stop; ++i) {
    if (!reader.Name(i).empty() && !reader.IsFolder(i) && reader.Size(i) == 0) {
      reader.Extract(i, root, &stop);
    }
  }
}

// Everything before the switch: every entry written whole into `staging`, on
// as many threads as the machine and the package make worth it.
UnpackOutcome Stage(const ZipReader& reader, const InstallRoot& staging,
                    const std::function<void(int)>& progress, const std::atomic<bool>& stop,
                    int threads) {
  // A positive count from the caller is used as it is; otherwise the number of entry groups helps
  // to decide.
  if (threads <= 0) threads = UnpackThreads(GroupEntries(reader).count());
  sys::Log("unpack: %d threads", threads);
  const StageOutcome staged = StageEntries(reader, staging, progress, stop, threads);
  // An entry's failure is looked at before the stop flag, so it is reported even when a stop was
  // asked for as well.
  if (staged.failed >= 0) {
    const std::wstring& name = reader.Name(staged.failed);
    LogEntryFailure(name, staged.error);
    return Failed(name, staged.error);
  }
  // An error without an entry belongs to no name, hence the empty one.
  if (staged.error != 0) {
    sys::Log("unpack: no thread started, error %lu", static_cast<unsigned long>(staged.error));
    return Failed(L"", staged.error);
  }
  if (staged.stopped || stop) return {UnpackResult::kStopped, {}};
  // The entries were written whole (their sizes and CRCs checked), so an
  // entry's size is its file's.
  ExtractEmptyFilesAgain(reader, staging, stop);
  return {stop ? UnpackResult::kStopped : UnpackResult::kDone, {}};
}

}  // namespace

// The division is done in double, as whole numbers would give 0 until the last entry. Entry 7 of
// 10 gives 31.5 + 50 = 81.5, so 81; the last entry gives 95. `count` must not be 0.
int UnpackProgress(int index, int count) {
  return static_cast<int>(static_cast<double>(index) / count * 45 + 50);
}

UnpackOutcome UnpackPackage(const sys::HeldFile& package, const std::wstring& install_dir,
                            const std::function<void(int)>& progress,
                            const std::atomic<bool>& stop, int threads) {
  ZipReader reader;
  // An archive without entries opens too, with a count of 0; it is not kNotAnArchive.
  if (!reader.Open(package)) {
    sys::Log("unpack: not a zip archive");
    return {UnpackResult::kNotAnArchive, {}};
  }
  sys::Log("unpack: %d entries", reader.Count());
  const int ambiguous = FirstAmbiguousName(reader);
  if (ambiguous >= 0) {
    sys::Log("unpack refused: entry name %s", sys::WideToUtf8(reader.Name(ambiguous)).c_str());
    return Failed(reader.Name(ambiguous), ERROR_INVALID_NAME);
  }
  const int unreadable = FirstUnreadableEntry(reader);
  if (unreadable >= 0) {
    sys::Log("unpack refused: entry %s uses compression method %u, which the installer cannot read",
             sys::WideToUtf8(reader.Name(unreadable)).c_str(), reader.Method(unreadable));
    return Failed(reader.Name(unreadable), ERROR_NOT_SUPPORTED);
  }
  if (!FitsOnVolume(reader, install_dir)) return Failed(L"", ERROR_DISK_FULL);
  sys::CreateDirTree(install_dir);
  const InstallRoot root = InstallRoot::Open(install_dir);
  if (!root.valid()) {
    sys::Log("unpack refused: the install folder is a link");
    return Failed(L"", kErrorOutsideInstallFolder);
  }
  // Has to run before the staging folder is made: it removes a staging folder that has no recorded
  // switch, which is just what the new one would look like. It also finishes an earlier switch
  // before newer files are staged.
  RecoverInstallFolder(root);
  InstallRoot staging = root.Below(kStagingName, true);
  if (!staging.valid()) {
    sys::Log("unpack refused: no staging folder, error %lu",
             static_cast<unsigned long>(staging.error()));
    return Failed(kStagingName, staging.error());
  }
  PauseForTests(TestPause::kStagingMade);
  const UnpackOutcome staged = Stage(reader, staging, progress, stop, threads);
  // The reader caches the staging folders it checked and creates files relative to them. They are
  // let go on both paths, before the staging folder is removed or its files are moved.
  reader.ReleaseFolders();
  if (staged.result != UnpackResult::kDone) {
    // Nothing of the install folder was touched yet: it keeps its version whole.
    const DWORD error = staging.Remove();
    sys::Log("unpack: stopped before the switch; staging folder %s",
             error == 0 ? "removed" : "not removed whole");
    // A staging folder not removed whole changes the log line alone: the caller still gets what
    // ended the staging, and the next run's recovery deals with the rest.
    return staged;
  }
  // Short and all-or-nothing: a stop asked for now is taken once it is done.
  const SwitchOutcome switched = SwitchStaged(root, std::move(staging));
  if (!switched.ok()) {
    sys::Log("switch %s: error %lu, %s; %s", sys::WideToUtf8(switched.name).c_str(),
             switched.error, EntryErrorText(switched.error),
             switched.begun ? "the next run finishes it" : "nothing moved");
    // `staging` was moved into SwitchStaged, so the folder is looked up again by name. Once the
    // switch has begun it must stay, because the next run still needs the staged files that were
    // not moved.
    if (!switched.begun) InstallRoot(root.Below(kStagingName, false)).Remove();
    UnpackOutcome failed = Failed(switched.name, switched.error);
    failed.failure.switching = switched.begun;
    return failed;
  }
  // A stop during the switch does not cut it short: kStopped here comes with every file in place,
  // and the switch time is reported either way.
  return {stop ? UnpackResult::kStopped : UnpackResult::kDone, {}, switched.seconds};
}

}  // namespace install
