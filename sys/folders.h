// Shell folders, paths and folder creation. Failures are an empty string, -1 or
// false; nothing is shown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace sys {

// Folders. Those marked "\" end with a backslash.
std::wstring GetTempDir();                        // "\" (as the system reports it)
std::wstring GetDesktopDir();                     // Shell Folders "Desktop", else the known folder
std::wstring GetProgramsDir();                    // Shell Folders "Programs", else the start menu
std::wstring GetKnownFolder(const GUID& folder_id);
std::wstring GetLocalAppDataDir();                // "\" (created when missing)
std::wstring GetModuleDir();                      // "\": folder of the running executable
std::wstring GetModuleName();                     // the executable's file name
std::wstring DirOfPath(const std::wstring& path);   // up to the last separator
std::wstring NameOfPath(const std::wstring& path);  // after the last separator

// Files and folders.
int64_t QueryFileSize(const std::wstring& path);  // -1 when nothing is found
bool IsFolder(const std::wstring& path);          // an existing folder (not a file)
// Creates the folder `path` with its missing parents; true when it exists
// afterwards. A folder that exists already costs one attribute query.
bool CreateDirTree(const std::wstring& path);
// CreateDirTree of the folder part of `file_path` (up to its last slash or
// backslash), when it has one. Callers need no result: opening the file shows it.
void CreateParentDirs(const std::wstring& file_path);

}  // namespace sys
