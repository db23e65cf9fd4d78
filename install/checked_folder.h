// A folder below the install folder held open by a handle whose final path was
// checked, and the operations that go through that handle: children are made,
// opened, listed and renamed relative to it, by their bare names, so no path is
// looked up again after the check.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "sys/owned_handle.h"

namespace install {

// The path reached a place outside the install folder: Windows' code for "a
// reparse point was encountered" (ERROR_REPARSE_POINT_ENCOUNTERED, missing from
// the headers here).
constexpr DWORD kErrorOutsideInstallFolder = 4395;

using sys::OwnedHandle;

// Opens the child `name` (one bare name) of the folder `parent`:
// `disposition` FILE_OPEN or FILE_CREATE, `options` FILE_DIRECTORY_FILE or
// FILE_NON_DIRECTORY_FILE; a link in the child's own place is not followed. The
// Win32 error in `error` when it fails.
OwnedHandle OpenChild(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                      unsigned long disposition, unsigned long options, DWORD* error);

// Deletes through the handle (a read-only file too) and closes it. A file
// with other names (hard links) keeps its attributes, which are theirs too: a
// read-only one then goes only where Windows can delete it as it is.
bool DeleteAndClose(OwnedHandle handle);

// A new name for a file set aside into the install folder: "<random>0.del".
std::wstring SetAsideName();

class CheckedFolder {
 public:
  struct Entry {
    std::wstring name;
    bool is_folder = false;
  };

  CheckedFolder() = default;
  // Takes an open folder handle whose final path is `final_path` (no trailing backslash).
  CheckedFolder(OwnedHandle handle, std::wstring final_path)
      : handle_(std::move(handle)), final_(std::move(final_path)) {}
  explicit CheckedFolder(DWORD error) : error_(error) {}

  bool valid() const { return handle_.valid(); }
  DWORD error() const { return error_; }
  HANDLE handle() const { return handle_.get(); }
  const std::wstring& final_path() const { return final_; }

  // The child folder `name`, made first when `create` and it is missing. It is
  // refused (kErrorOutsideInstallFolder) unless its final path is this folder's
  // followed by its name: a link, junction or mount point in its place would
  // lead elsewhere. A folder this made and found elsewhere is removed again.
  // Unless `removable`, the handle cannot delete or rename the folder, so that
  // other programs' opens without delete sharing succeed while it is held.
  // `made` (may be null) tells whether this call made it.
  CheckedFolder Child(const std::wstring& name, bool create, bool removable = true,
                      bool* made = nullptr) const;

  // Opens the child file `name` for `access`; refused as Child refuses.
  OwnedHandle ChildFile(const std::wstring& name, ACCESS_MASK access, DWORD* error) const;

  // Hands the handle over; the folder is no longer valid.
  OwnedHandle TakeHandle() { return std::move(handle_); }

  // Another handle of the same folder.
  CheckedFolder Duplicate() const;

  // Every child but "." and "..". False when the folder cannot be read.
  bool List(std::vector<Entry>* entries) const;

  // Whether `handle` is this folder's child `name` and not reached through a link.
  bool IsOwnChild(HANDLE handle, const std::wstring& name) const;

  // Deletes this folder and everything below it, through handles. A child that
  // leads elsewhere is neither entered nor deleted: the folder then stays and
  // the result is kErrorOutsideInstallFolder. A second name of a read-only
  // file, which cannot be deleted without changing that file, is renamed into
  // `aside` (null: left in place) under a SetAsideName. 0 or the first Win32 error.
  DWORD RemoveTree(const CheckedFolder* aside = nullptr);
  // The same for the child `name` alone: a link is deleted as itself, a folder
  // with everything below it. 0 or the first Win32 error (ERROR_FILE_NOT_FOUND:
  // nothing there).
  DWORD RemoveChild(const std::wstring& name, const CheckedFolder* aside = nullptr) const;

 private:
  OwnedHandle handle_;
  std::wstring final_;
  DWORD error_ = 0;
};

}  // namespace install
