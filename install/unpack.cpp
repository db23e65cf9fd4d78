#include "unpack.h"

#include <windows.h>

#include <string>
#include <unordered_set>

#include "displace.h"
#include "install_root.h"
#include "sys/folders.h"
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
  return reader.TotalSize() <= free_bytes.QuadPart;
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
  if (!reader.Open(package)) return {UnpackResult::kNotAnArchive, {}};
  const int ambiguous = FirstAmbiguousName(reader);
  if (ambiguous >= 0) return Failed(reader.Name(ambiguous), ERROR_INVALID_NAME, false);
  if (!FitsOnVolume(reader, install_dir)) return Failed(L"", ERROR_DISK_FULL, false);
  sys::CreateDirTree(install_dir);
  const InstallRoot root = InstallRoot::Open(install_dir);
  if (!root.valid()) return Failed(L"", kErrorOutsideInstallFolder, false);
  const int count = reader.Count();
  for (int i = 0; i < count; ++i) {
    if (stop) return {UnpackResult::kStopped, {}};
    const std::wstring& name = reader.Name(i);
    ExtractResult extracted = reader.Extract(i, root);
    if (!extracted.ok()) {
      // An entry that sanitises to nothing would name the install folder itself.
      if (name.empty() || !MayDisplace(extracted)) return Failed(name, extracted.error, false);
      DisplaceFile(root, name, temp_dir, i);
      extracted = reader.Extract(i, root);
      if (!extracted.ok()) return Failed(name, extracted.error, true);
    }
    // The entry was written whole (its size and CRC checked), so its size is the file's.
    if (!reader.IsFolder(i) && reader.Size(i) == 0) empty_files.insert(name);
    if (progress) progress(UnpackProgress(i, count));
  }
  if (!empty_files.empty() && !stop) ExtractEmptyFilesAgain(reader, root, empty_files);
  return {stop ? UnpackResult::kStopped : UnpackResult::kDone, {}};
}

}  // namespace install
