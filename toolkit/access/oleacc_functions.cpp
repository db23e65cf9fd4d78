#include "toolkit/access/oleacc_functions.h"

#include <string>

namespace ui {

namespace {

HMODULE LoadSystemOleacc() {
  // The flag needs a system update on Windows 7 and is unknown to older ones:
  // the full path of the system folder does the same there.
  if (HMODULE module = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return module;
  }
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\oleacc.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace

const OleaccFunctions& Oleacc() {
  // Loaded once and kept for the life of the process.
  static const OleaccFunctions functions = [] {
    OleaccFunctions f;
    HMODULE module = LoadSystemOleacc();
    f.lresult_from_object =
        Lookup<OleaccFunctions::LresultFromObjectFn>(module, "LresultFromObject");
    f.create_std_accessible_object =
        Lookup<OleaccFunctions::CreateStdAccessibleObjectFn>(module, "CreateStdAccessibleObject");
    return f;
  }();
  return functions;
}

}  // namespace ui
