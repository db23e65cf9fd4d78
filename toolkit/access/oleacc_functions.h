// The few oleacc functions the toolkit needs, taken from the system folder's
// oleacc.dll at first use (never from the program's own folder).
#pragma once

#include <windows.h>

#include <oleacc.h>

namespace ui {

// IID_IAccessible by value: the import library's symbol resolves to a thunk.
inline constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct OleaccFunctions {
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

  LresultFromObjectFn lresult_from_object = nullptr;
  CreateStdAccessibleObjectFn create_std_accessible_object = nullptr;
};

// The loaded functions; members are null when oleacc is not available.
const OleaccFunctions& Oleacc();

}  // namespace ui
