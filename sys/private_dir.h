// A folder of the installer's own inside a folder that the user's programs can
// change (the user's temporary folder): made new under a random name, writable
// only by administrators and SYSTEM, held open so that it cannot be renamed,
// replaced or removed while the installer works in it, and removed through that
// handle. Nothing in it can be a link the user planted.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace sys {

class PrivateDir {
 public:
  // A new folder "<parent><prefix>-<16 random hex digits>"; invalid when it could
  // not be made.
  static PrivateDir Create(const std::wstring& parent, const std::wstring& prefix);

  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  const std::wstring& path() const { return path_; }  // ends with a backslash

  // Removes the folder (once it is empty) through its handle and lets go of it.
  void Remove();

 private:
  PrivateDir() = default;
  PrivateDir(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
};

}  // namespace sys
