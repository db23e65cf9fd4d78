#include "unpack.h"

#include <windows.h>

#include <string>
#include <unordered_set>

#include "displace.h"
#include "link_guard.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "zip_reader.h"

namespace install {
namespace {

// Every name is one Windows reads as written, and everything fits on the volume.
bool MayUnpack(const ZipReader& reader, const std::wstring& install_dir) {
  for (int i = 0; i < reader.Count(); ++i) {
    if (!reader.IsUnambiguous(i)) {
      sys::Log("unpack refused: entry name %s", sys::WideToUtf8(reader.Name(i)).c_str());
      return false;
    }
  }
  ULARGE_INTEGER free_bytes{};
  if (!GetDiskFreeSpaceExW(install_dir.c_str(), &free_bytes, nullptr, nullptr)) return true;
  if (reader.TotalSize() <= free_bytes.QuadPart) return true;
  sys::Log("unpack refused: %llu bytes to unpack, %llu free, disk full",
           static_cast<unsigned long long>(reader.TotalSize()),
           static_cast<unsigned long long>(free_bytes.QuadPart));
  return false;
}

// Extract's code in words, for the support log.
const char* ExtractErrorText(int code) {
  switch (code) {
    case 0: return "written";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "in use";
    case ZipReader::kCannotCreate: return "cannot create the file";
    default: return code < 0 ? "package data unreadable" : "write failed";
  }
}

// One line per entry that did not go in at the first try.
void LogEntryFailure(const std::wstring& name, int first, bool displaced, int again) {
  sys::Log("unpack entry %s: error %d, %s; %s: %s", sys::WideToUtf8(name).c_str(), first,
           ExtractErrorText(first), displaced ? "moved aside, tried again" : "not moved aside",
           displaced ? ExtractErrorText(again) : "failed");
}

// Entries that exist as files of 0 bytes after the first pass get a second
// extraction; folders and missing targets are not listed.
void ExtractEmptyFilesAgain(const ZipReader& reader, const std::wstring& chosen_parent,
                            const std::wstring& install_dir,
                            const std::unordered_set<std::wstring>& empty_files) {
  for (int i = 0; i < reader.Count(); ++i) {
    if (!empty_files.count(reader.Name(i))) continue;
    const std::wstring target = install_dir + reader.Name(i);
    if (CrossesLink(chosen_parent, target)) continue;
    DeleteFileW(target.c_str());
    reader.Extract(i, target);
  }
}

}  // namespace

int UnpackProgress(int index, int count) {
  return static_cast<int>(static_cast<double>(index) / count * 45 + 50);
}

UnpackResult UnpackPackage(const sys::HeldFile& package, const std::wstring& install_dir,
                           const std::wstring& temp_dir, const std::function<void(int)>& progress,
                           const std::atomic<bool>& stop) {
  std::unordered_set<std::wstring> empty_files;
  ZipReader reader;
  if (!reader.Open(package)) {
    sys::Log("unpack: not a zip archive");
    return UnpackResult::kNotAnArchive;
  }
  sys::Log("unpack: %d entries", reader.Count());
  if (!MayUnpack(reader, install_dir)) return UnpackResult::kEntryFailed;
  const std::wstring chosen_parent = ChosenParent(install_dir);
  {
    const int count = reader.Count();
    for (int i = 0; i < count; ++i) {
      if (stop) return UnpackResult::kStopped;
      const std::wstring& name = reader.Name(i);
      const std::wstring target = install_dir + name;
      const PathTarget found = LookUnder(chosen_parent, target);
      if (found == PathTarget::kCrossesLink) {
        sys::Log("unpack entry %s: its path crosses a link", sys::WideToUtf8(name).c_str());
        return UnpackResult::kEntryFailed;
      }
      // A fresh install finds nothing to remove: no second look at each path.
      if (found == PathTarget::kPresent) DeleteFileW(target.c_str());
      if (const int first = reader.Extract(i, target)) {
        // An entry that sanitises to nothing would name the install folder itself.
        if (name.empty()) {
          LogEntryFailure(name, first, false, first);
          return UnpackResult::kEntryFailed;
        }
        DisplaceFile(target, install_dir, temp_dir, i);
        const int again = reader.Extract(i, target);
        LogEntryFailure(name, first, true, again);
        if (again != 0) return UnpackResult::kEntryFailed;
      }
      // The entry was written whole (its CRC checked), so its size is the file's.
      if (!reader.IsFolder(i) && reader.Size(i) == 0) empty_files.insert(name);
      if (progress) progress(UnpackProgress(i, count));
    }
  }
  if (!empty_files.empty() && !stop) {
    ExtractEmptyFilesAgain(reader, chosen_parent, install_dir, empty_files);
  }
  return stop ? UnpackResult::kStopped : UnpackResult::kDone;
}

}  // namespace install
