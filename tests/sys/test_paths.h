// Paths the driver hands to the tests through the environment.
#pragma once

#include <string>

// A Windows path from an environment variable set by the test driver.
std::wstring EnvPath(const wchar_t* name);
// A fresh, empty scratch folder (ends with a backslash) for one test.
std::wstring ScratchDir(const std::wstring& name);
// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::wstring& path);
// Waits up to `ms` for a file to exist.
bool WaitForFile(const std::wstring& path, int ms);
