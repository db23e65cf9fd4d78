// Folder creation for the files that HttpClient writes.
#pragma once

#include <string>

namespace net {

// Creates the folder `path` with its missing parents; true when it exists afterwards.
bool EnsureDir(const std::wstring& path);

// EnsureDir of the folder part of `file_path` (up to its last slash or backslash), when
// it has one. The result is not needed by callers: opening the file shows it.
void EnsureParentDir(const std::wstring& file_path);

}  // namespace net
