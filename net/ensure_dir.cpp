/*
 * Creates a chain of folders by recursing towards the root until an existing folder turns up, then
 * making one level on each return.
 */
#include "net/ensure_dir.h"

#include <windows.h>

namespace net {
namespace {

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool EnsureDir(const std::wstring& path) {
  if (IsDirectory(path)) return true;
  const size_t last_separator = path.find_last_of(L"\\/");
  // With no separator left there is no parent to try, so a bare name succeeds only when that
  // folder already exists.
  if (last_separator == std::wstring::npos) return false;
  const std::wstring parent = path.substr(0, last_separator);
  if (IsDirectory(parent) || EnsureDir(parent)) {
    return CreateDirectoryW(path.c_str(), nullptr) != 0;
  }
  return false;
}

void EnsureParentDir(const std::wstring& file_path) {
  const size_t last_separator = file_path.find_last_of(L"\\/");
  if (last_separator != std::wstring::npos) EnsureDir(file_path.substr(0, last_separator));
}

}  // namespace net
