#include "checked_read.h"

#include <windows.h>

namespace install {

CheckedRead ReadPlainFile(const CheckedFolder& folder, const std::wstring& name, size_t max_bytes,
                          std::string* bytes) {
  bytes->clear();
  if (!folder.valid()) return CheckedRead::kRefused;
  // Refused unless the final path is the folder's followed by the name, a
  // reparse point in its place included (opened as itself, never followed).
  DWORD error = 0;
  const OwnedHandle file =
      folder.ChildFile(name, FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &error);
  if (!file.valid()) {
    return error == ERROR_FILE_NOT_FOUND ? CheckedRead::kMissing : CheckedRead::kRefused;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nFileSizeHigh != 0 || info.nFileSizeLow > max_bytes) {
    return CheckedRead::kRefused;
  }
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
