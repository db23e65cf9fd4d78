#include "test_paths.h"

#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <sstream>

#include "shell.h"

std::wstring EnvPath(const wchar_t* name) {
  wchar_t buffer[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring ScratchDir(const std::wstring& name) {
  const std::wstring dir = sys::GetTempDir() + L"vx_sys_test\\" + name + L"\\";
  SHFILEOPSTRUCTW op = {};
  std::wstring from = dir.substr(0, dir.size() - 1) + L'\0' + L'\0';
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
  sys::CreateDirTree(dir);
  return dir;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForFile(const std::wstring& path, int ms) {
  for (int waited = 0; waited <= ms; waited += 50) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}
