// Files and folders reached relative to a folder handle the program already
// holds: the name given is a bare name inside that very folder, so no folder
// above it is looked up again (a link swapped in there meanwhile is never
// followed). ntdll's calls, taken from the loaded module.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sys {

struct NtOpenResult {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;  // Win32 error when `handle` is invalid
  bool valid() const { return handle != INVALID_HANDLE_VALUE; }
};

// NtCreateFile of `name` inside the folder held by `folder` (null: `name` is a
// full Win32 path). `disposition` and `options` are NtCreateFile's (FILE_CREATE,
// FILE_OPEN, FILE_DIRECTORY_FILE, FILE_DELETE_ON_CLOSE, ...); synchronous I/O is
// always asked for. `security` (may be null) and `file_attributes` apply to a
// new object.
NtOpenResult NtOpen(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security = nullptr,
                    ULONG file_attributes = FILE_ATTRIBUTE_NORMAL);

// Renames the file behind `handle` (opened with DELETE) to the bare name `to`
// inside the folder held by `folder`, replacing what is there when `replace`
// (a link there is replaced itself, never followed). False with GetLastError.
bool RenameInFolder(HANDLE handle, HANDLE folder, const std::wstring& to, bool replace);

// Opens an existing folder by its path for relative work inside it: the path
// is followed once, here, and the handle keeps what it found.
HANDLE OpenFolderHandle(const std::wstring& path);

// The names in the folder behind `handle` (opened with FILE_LIST_DIRECTORY),
// without "." and "..", each with its attributes; empty when it cannot be read.
struct FolderEntry {
  std::wstring name;
  DWORD attributes = 0;
};
std::vector<FolderEntry> ListFolder(HANDLE handle);
// The same, appended to `entries`; false (with GetLastError) when the folder
// could not be read to its end.
bool ListFolder(HANDLE handle, std::vector<FolderEntry>* entries);

// The kernel's name of the object behind `handle` ("\Device\...\name"), links,
// junctions and mount points already followed; empty when it cannot be had.
std::wstring KernelPath(HANDLE handle);

}  // namespace sys
