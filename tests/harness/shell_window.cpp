// Stands in for the desktop shell while it runs: creates a window and makes it
// the shell window, so that "run as the desktop user" finds a shell process.
// Runs until the file named by its argument exists (or 120 s pass).
#include <windows.h>

using SetShellWindowFn = BOOL(WINAPI*)(HWND);

int wmain(int argc, wchar_t** argv) {
  HWND wnd = CreateWindowExW(0, L"STATIC", L"test shell", WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  auto set_shell = reinterpret_cast<SetShellWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  if (!wnd || !set_shell || !set_shell(wnd)) return 1;
  for (int i = 0; i < 1200; ++i) {
    if (argc > 1 && GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(100);
  }
  DestroyWindow(wnd);
  return 0;
}
