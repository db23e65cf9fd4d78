// A folder of the installer's own inside a folder that the user's programs can
// change (the user's temporary folder): made new under a random name relative
// to a handle of that folder, owned by the administrators, writable only by
// them and SYSTEM, held open so that it cannot be renamed, replaced or removed
// while the installer works in it, and removed through that handle. Nothing in
// it can be a link the user planted, and what goes in is created relative to
// its handle.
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

  // Removes the folders "<parent><prefix>-<16 hex digits>" that earlier runs
  // left (a run that was killed, or ended by a shut-down) and that nothing holds
  // any more, with the files in them. Only a folder that proves to be one of
  // ours goes: a real folder (no link), owned by the administrators or SYSTEM
  // (as this class makes them), open to no one else. Returns how many went.
  static int RemoveLeftovers(const std::wstring& parent, const std::wstring& prefix);

  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // For creating files inside, relative to it.
  HANDLE handle() const { return handle_; }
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
