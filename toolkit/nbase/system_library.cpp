#include "toolkit/nbase/system_library.h"

#include <delayimp.h>

#include <cstring>

namespace nbase {

namespace {

// Set once at start-up, before any other thread runs.
bool by_full_path = false;

// Runs inside the delay-load helper before it loads a DLL by name.
FARPROC WINAPI LoadDelayedDll(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !by_full_path) return nullptr;
  const std::wstring name(info->szDll, info->szDll + std::strlen(info->szDll));
  // Side by side: the manifest's activation context takes version 6 from the
  // system's assembly store, never from the program's folder; by path it would
  // be the old version 5.
  if (_wcsicmp(name.c_str(), L"comctl32.dll") == 0) return nullptr;
  HMODULE module = LoadSystemLibrary(name.c_str());
  if (!module) {
    // The helper would try the name next, from the program's folder: fail as it
    // fails for a missing DLL instead.
    ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
  }
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

bool RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  SetDllDirectoryW(L"");  // at least the current folder leaves the search
  by_full_path = true;
  return false;
}

void LoadDllsByFullSystemPath() { by_full_path = true; }

std::wstring SystemLibraryPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(folder, length) + L"\\" + name;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  // The flag is unknown where SetDefaultDllDirectories is missing: the call then
  // fails, and the full path does the same.
  if (!by_full_path) {
    if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  }
  const std::wstring path = SystemLibraryPath(name);
  if (path.empty()) return nullptr;
  // The DLL's own imports are then looked for in its folder first.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace nbase

// Every delay-loaded import goes through the hook above.
PfnDliHook __pfnDliNotifyHook2 = nbase::LoadDelayedDll;  // declared extern "C" in delayimp.h
