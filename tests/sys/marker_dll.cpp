// A DLL whose registration entry point leaves a marker file beside it, so a
// test can see that regsvr32 ran it. Built with VX_MARK_ON_LOAD it is a planted
// DLL instead: being loaded at all leaves "<its path>.loaded".
#include <windows.h>

static HMODULE self_module = nullptr;

static void LeaveMarker(const wchar_t* suffix) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self_module, path, MAX_PATH - 16);
  lstrcatW(path, suffix);
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self_module = instance;
#ifdef VX_MARK_ON_LOAD
    LeaveMarker(L".loaded");
#endif
  }
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  LeaveMarker(L".registered");
  return S_OK;
}
