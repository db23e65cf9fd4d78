// A DLL whose registration entry point leaves a marker file beside it, so a
// test can see that regsvr32 ran it.
#include <windows.h>

static HMODULE self_module = nullptr;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self_module = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self_module, path, MAX_PATH);
  lstrcatW(path, L".registered");
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return S_OK;
}
