// Stands in for the desktop shell while it runs: creates a window and makes it
// the shell window, so that "run as the desktop user" finds a shell process.
// Runs until the file named by its first argument exists (or 120 s pass).
// Once it is the shell, it creates that name plus ".ready": under Wine the
// first window of a fresh session also starts the desktop process, and a
// program started before that has settled can lose its windows.
//
// Under Wine every process starts with the full (elevated) administrator
// token, as the installer runs; a real desktop shell runs with the limited one.
// So the stand-in starts a copy of itself with the limited token linked to its
// own and waits for that copy, unless "--elevated" asks it to stay elevated.
#include <windows.h>

#include <cwchar>
#include <string>

using SetShellWindowFn = BOOL(WINAPI*)(HWND);

namespace {

bool IsElevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

// Runs the same command line (plus "--limited") with the linked limited token;
// -1 when that cannot be done.
int RunLimitedCopy(HANDLE own_token) {
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  if (!GetTokenInformation(own_token, TokenLinkedToken, &linked, sizeof(linked), &size)) return -1;
  HANDLE primary = nullptr;
  const BOOL duplicated = DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr,
                                           SecurityImpersonation, TokenPrimary, &primary);
  CloseHandle(linked.LinkedToken);
  if (!duplicated) return -1;
  std::wstring command = std::wstring(GetCommandLineW()) + L" --limited";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL created = CreateProcessAsUserW(primary, nullptr, command.data(), nullptr, nullptr,
                                            FALSE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(primary);
  if (!created) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool stay_elevated = argc > 2 && std::wcscmp(argv[2], L"--elevated") == 0;
  const bool is_copy = argc > 2 && std::wcscmp(argv[2], L"--limited") == 0;
  HANDLE own_token = nullptr;
  if (!stay_elevated && !is_copy && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own_token)) {
    const int code = IsElevated(own_token) ? RunLimitedCopy(own_token) : -1;
    CloseHandle(own_token);
    if (code >= 0) return code;
  }

  HWND wnd = CreateWindowExW(0, L"STATIC", L"test shell", WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  auto set_shell = reinterpret_cast<SetShellWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  if (!wnd || !set_shell || !set_shell(wnd)) return 1;
  if (argc > 1) {
    const std::wstring ready = std::wstring(argv[1]) + L".ready";
    CloseHandle(CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  for (int i = 0; i < 1200; ++i) {
    if (argc > 1 && GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(100);
  }
  DestroyWindow(wnd);
  return 0;
}
