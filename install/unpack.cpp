#include "unpack.h"

#include <windows.h>

#include <string>
#include <unordered_set>

#include "displace.h"
#include "install_root.h"
#include "sys/folders.h"
#include "sys/support_log.h"
#include "sys/text.h"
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

bool FitsOnVolume(const ZipReader& reader, const std::wstring& install_dir) {
  ULARGE_INTEGER free_bytes{};
  if (!GetDiskFreeSpaceExW(install_dir.c_str(), &free_bytes, nullptr, nullptr)) return true;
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
    case ERROR_INVALID_NAME: return "name refused";
    case kErrorOutsideInstallFolder: return "path leads outside the install folder";
    default: return "write failed";
  }
}

// The entry that stopped the unpack.
void LogEntryFailure(const std::wstring& name, DWORD error, bool displaced) {
  sys::Log("unpack entry %s: error %lu, %s; %s", sys::WideToUtf8(name).c_str(),
           static_cast<unsigned long>(error), EntryErrorText(error),
           displaced ? "moved aside and tried again" : "not moved aside");
}

// Moving the earlier file aside helps only a target that is in use or read-only.
bool MayDisplace(const ExtractResult& extracted) {
  return extracted.step == ExtractResult::kNotOpened && !IsDiskFull(extracted.error) &&
         extracted.error != kErrorOutsideInstallFolder;
}

UnpackOutcome Failed(const std::wstring& name, DWORD error, bool displaced) {
  return {IsDiskFull(error) ? UnpackResult::kDiskFull : UnpackResult::kEntryFailed,
          {name, error, displaced}};
}

// Entries that exist as files of 0 bytes after the first pass get a second
// extraction; folders and missing targets are not listed.
void ExtractEmptyFilesAgain(const ZipReader& reader, const InstallRoot& root,
                            const std::unordered_set<std::wstring>& empty_files) {
  for (int i = 0; i < reader.Count(); ++i) {
    if (empty_files.count(reader.Name(i))) reader.Extract(i, root);
  }
}

}  // namespace

int UnpackProgress(int index, int count) {
  return static_cast<int>(static_cast<double>(index) / count * 45 + 50);
}

UnpackOutcome UnpackPackage(const sys::HeldFile& package, const std::wstring& install_dir,
                            const std::wstring& temp_dir, const std::function<void(int)>& progress,
                            const std::atomic<bool>& stop) {
  std::unordered_set<std::wstring> empty_files;
  ZipReader reader;
  if (!reader.Open(package)) {
    sys::Log("unpack: not a zip archive");
    return {UnpackResult::kNotAnArchive, {}};
  }
  sys::Log("unpack: %d entries", reader.Count());
  const int ambiguous = FirstAmbiguousName(reader);
  if (ambiguous >= 0) {
    sys::Log("unpack refused: entry name %s", sys::WideToUtf8(reader.Name(ambiguous)).c_str());
    return Failed(reader.Name(ambiguous), ERROR_INVALID_NAME, false);
  }
  if (!FitsOnVolume(reader, install_dir)) return Failed(L"", ERROR_DISK_FULL, false);
  sys::CreateDirTree(install_dir);
  const InstallRoot root = InstallRoot::Open(install_dir);
  if (!root.valid()) {
    sys::Log("unpack refused: the install folder is a link");
    return Failed(L"", kErrorOutsideInstallFolder, false);
  }
  const int count = reader.Count();
  for (int i = 0; i < count; ++i) {
    if (stop) return {UnpackResult::kStopped, {}};
    const std::wstring& name = reader.Name(i);
    ExtractResult extracted = reader.Extract(i, root);
    if (!extracted.ok()) {
      // An entry that sanitises to nothing would name the install folder itself.
      if (name.empty() || !MayDisplace(extracted)) {
        LogEntryFailure(name, extracted.error, false);
        return Failed(name, extracted.error, false);
      }
      const DWORD first_error = extracted.error;
      DisplaceFile(root, name, temp_dir, i);
      extracted = reader.Extract(i, root);
      if (!extracted.ok()) {
        LogEntryFailure(name, extracted.error, true);
        return Failed(name, extracted.error, true);
      }
      sys::Log("unpack entry %s: error %lu, %s; moved aside and written",
               sys::WideToUtf8(name).c_str(), static_cast<unsigned long>(first_error),
               EntryErrorText(first_error));
    }
    // The entry was written whole (its size and CRC checked), so its size is the file's.
    if (!reader.IsFolder(i) && reader.Size(i) == 0) empty_files.insert(name);
    if (progress) progress(UnpackProgress(i, count));
  }
  if (!empty_files.empty() && !stop) ExtractEmptyFilesAgain(reader, root, empty_files);
  return {stop ? UnpackResult::kStopped : UnpackResult::kDone, {}};
}

}  // namespace install
