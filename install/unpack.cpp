#include "unpack.h"

#include <windows.h>

#include <algorithm>
#include <vector>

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
void ExtractEmptyFilesAgain(const sys::HeldFile& package, const std::wstring& install_dir,
                            const std::vector<std::wstring>& empty_files) {
  ZipReader reader;
  if (!reader.Open(package)) return;
  const std::wstring parent = ChosenParent(install_dir);
  for (int i = 0; i < reader.Count(); ++i) {
    if (std::find(empty_files.begin(), empty_files.end(), reader.Name(i)) == empty_files.end()) {
      continue;
    }
    const std::wstring target = install_dir + reader.Name(i);
    if (CrossesLink(parent, target)) continue;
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
  const std::wstring parent = ChosenParent(install_dir);
  std::vector<std::wstring> empty_files;
  {
    ZipReader reader;
    if (!reader.Open(package)) return UnpackResult::kNotAnArchive;
    if (!MayUnpack(reader, install_dir)) return UnpackResult::kEntryFailed;
    const int count = reader.Count();
    for (int i = 0; i < count; ++i) {
      if (stop) return UnpackResult::kStopped;
      const std::wstring& name = reader.Name(i);
      const std::wstring target = install_dir + name;
      if (CrossesLink(parent, target)) return UnpackResult::kEntryFailed;
      DeleteFileW(target.c_str());
      if (reader.Extract(i, target) != 0) {
        // An entry that sanitises to nothing would name the install folder itself.
        if (name.empty()) return UnpackResult::kEntryFailed;
        DisplaceFile(target, install_dir, temp_dir, i);
        if (reader.Extract(i, target) != 0) return UnpackResult::kEntryFailed;
      }
      // The entry was written whole (its CRC checked), so its size is the file's.
      if (!reader.IsFolder(i) && reader.Size(i) == 0) empty_files.push_back(name);
      if (progress) progress(UnpackProgress(i, count));
    }
  }
  if (!empty_files.empty() && !stop) ExtractEmptyFilesAgain(package, install_dir, empty_files);
  return stop ? UnpackResult::kStopped : UnpackResult::kDone;
}

}  // namespace install
