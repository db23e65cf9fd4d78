/*
 * Reads a small file whole, judging the opened handle rather than the path. The attributes, link
 * count, size and final path are all taken from the handle that is read afterwards, so the file
 * that passed is the file that is read. Whenever the result is not kRead, `bytes` is empty.
 */
#include "checked_read.h"

#include <windows.h>

#include "sys/nt_file.h"
#include "sys/owned_handle.h"

namespace install {

CheckedRead ReadPlainFile(const std::wstring& folder, const std::wstring& name, size_t max_bytes,
                          std::string* bytes) {
  bytes->clear();
  // Sharing only reads keeps others from writing, renaming or deleting the file while it is open,
  // so the size checked below still holds at the read.
  const sys::OwnedHandle file(CreateFileW((folder + name).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    // A missing folder gives a different error (path not found) and so counts as kRefused.
    return error == ERROR_FILE_NOT_FOUND ? CheckedRead::kMissing : CheckedRead::kRefused;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // The high half must be zero before the low half can stand for the whole size.
  if (!GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nFileSizeHigh != 0 || info.nFileSizeLow > max_bytes) {
    return CheckedRead::kRefused;
  }
  const sys::OwnedHandle dir(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
  const std::wstring dir_final = dir.valid() ? sys::KernelPath(dir.get()) : std::wstring();
  const std::wstring file_final = sys::KernelPath(file.get());
  if (dir_final.empty() || file_final.size() != dir_final.size() + 1 + name.size() ||
      file_final.compare(0, dir_final.size(), dir_final) != 0 ||
      file_final[dir_final.size()] != L'\\' ||
      lstrcmpiW(file_final.c_str() + dir_final.size() + 1, name.c_str()) != 0) {
    return CheckedRead::kRefused;
  }
  // An empty file skips the read and still counts as kRead; a read shorter than the size is
  // refused.
  bytes->resize(info.nFileSizeLow);
  DWORD got = 0;
  if (!bytes->empty() && (!ReadFile(file.get(), &(*bytes)[0], info.nFileSizeLow, &got, nullptr) ||
                          got != info.nFileSizeLow)) {
    bytes->clear();
    return CheckedRead::kRefused;
  }
  return CheckedRead::kRead;
}

}  // namespace install
