#include "unpack.h"

#include <windows.h>

#include <string>
#include <unordered_set>

#include "displace.h"
#include "link_guard.h"
#include "zip_reader.h"

namespace install {
namespace {

// Every name is one Windows reads as written, and everything fits on the volume.
bool MayUnpack(const ZipReader& reader, const std::wstring& install_dir) {
  for (int i = 0; i < reader.Count(); ++i) {
    if (!reader.IsUnambiguous(i)) return false;
  }
  ULARGE_INTEGER free_bytes{};
  if (!GetDiskFreeSpaceExW(install_dir.c_str(), &free_bytes, nullptr, nullptr)) return true;
  return reader.TotalSize() <= free_bytes.QuadPart;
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
  if (!reader.Open(package)) return UnpackResult::kNotAnArchive;
  if (!MayUnpack(reader, install_dir)) return UnpackResult::kEntryFailed;
  const std::wstring chosen_parent = ChosenParent(install_dir);
  {
    const int count = reader.Count();
    for (int i = 0; i < count; ++i) {
      if (stop) return UnpackResult::kStopped;
      const std::wstring& name = reader.Name(i);
      const std::wstring target = install_dir + name;
      const PathTarget found = LookUnder(chosen_parent, target);
      if (found == PathTarget::kCrossesLink) return UnpackResult::kEntryFailed;
      // A fresh install finds nothing to remove: no second look at each path.
      if (found == PathTarget::kPresent) DeleteFileW(target.c_str());
      if (reader.Extract(i, target) != 0) {
        // An entry that sanitises to nothing would name the install folder itself.
        if (name.empty()) return UnpackResult::kEntryFailed;
        DisplaceFile(target, install_dir, temp_dir, i);
        if (reader.Extract(i, target) != 0) return UnpackResult::kEntryFailed;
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
