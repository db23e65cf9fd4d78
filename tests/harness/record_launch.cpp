// A test program that records how it was started: one UTF-8 line each for
// its command line, working folder and whether its token is elevated, written
// to "<its own path>.log" (appended). Tests copy it under the names they need.
#include <windows.h>

#include <string>

static std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

int wmain() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::string elevated = "unknown";
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    TOKEN_ELEVATION info{};
    DWORD len = 0;
    if (GetTokenInformation(token, TokenElevation, &info, sizeof(info), &len))
      elevated = info.TokenIsElevated ? "1" : "0";
    CloseHandle(token);
  }
  const std::string text = "cmdline=" + Utf8(GetCommandLineW()) + "\r\ncwd=" + Utf8(cwd) +
                           "\r\nelevated=" + elevated + "\r\n";
  const std::wstring log = std::wstring(self) + L".log";
  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  // Stay alive briefly when asked, so tests can see a file in use.
  wchar_t wait[16] = {};
  if (GetEnvironmentVariableW(L"VX_RECORD_LAUNCH_STAY_MS", wait, 16)) Sleep(_wtoi(wait));
  return 0;
}
