// File and environment helpers shared by the Windows-side tests and benches.
#pragma once

#include <string>

namespace test_files {

// A value the driver handed over through the environment ("" when unset).
std::wstring EnvPath(const wchar_t* name);
// Deletes a folder with everything in it (a trailing backslash is allowed).
void DeleteTree(const std::wstring& dir);
// A whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);
// Waits up to `ms` for a file to exist.
bool WaitForFile(const std::wstring& path, int ms);

}  // namespace test_files
