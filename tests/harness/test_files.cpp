/*
 * Wraps Win32 and stream calls for tests; a failure shows up as an empty string or false or, when
 * deleting and writing, is not reported.
 */
#include "test_files.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <fstream>
#include <sstream>

namespace test_files {

std::wstring EnvPath(const wchar_t* name) {
  wchar_t buffer[2048] = {};
  const DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
  // For a value that does not fit, the call returns the size it needs, which is above 2048, so
  // that case gives "" too.
  return n > 0 && n < 2048 ? std::wstring(buffer, n) : std::wstring();
}

void DeleteTree(const std::wstring& dir) {
  std::wstring from = dir;
  while (!from.empty() && from.back() == L'\\') from.pop_back();
  from.append(2, L'\0');  // the list of paths ends with two NULs
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitForFile(const std::wstring& path, int ms) {
  // A wait of 0 still looks once; 100 looks three times, at 0, 50 and 100, and sleeps about 150 ms
  // in all before giving up.
  for (int waited = 0; waited <= ms; waited += 50) {
    if (Exists(path)) return true;
    Sleep(50);
  }
  return false;
}

}  // namespace test_files
