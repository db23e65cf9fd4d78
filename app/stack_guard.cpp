#include "stack_guard.h"

#include <windows.h>

#include <cstdint>

#include "toolkit/nbase/system_library.h"

extern "C" {

// The value that code running before the entry checks against.
uintptr_t __stack_chk_guard = static_cast<uintptr_t>(0x2B992DDFA232u);

// A canary was overwritten: end at once, running nothing of a process whose
// stack is no longer its own.
__attribute__((noreturn)) void __stack_chk_fail() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
  __builtin_trap();
}

}  // extern "C"

__attribute__((no_stack_protector)) void SeedStackGuard(bool search_restricted) {
  uintptr_t seed = 0;
  // advapi32 forwards the generator to cryptbase.dll, which the loader looks
  // for by name, the program's folder first unless the search is restricted
  // (Windows 7 without KB2533623). The system's copy, loaded first by its full
  // path, is the one the forward then finds; it stays loaded.
  if (!search_restricted) nbase::LoadSystemLibrary(L"cryptbase.dll");
  // The system's generator as advapi32 (already mapped) exports it, looked up
  // by name: Windows forwards it to cryptbase.dll, which is then loaded from the
  // system folder. Loading bcrypt.dll instead would cost the first window
  // about 10 ms (under Wine); nothing else needs it before the download.
  using GenRandom = BOOLEAN(WINAPI*)(PVOID buffer, ULONG length);
  const HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
  const auto gen_random = reinterpret_cast<GenRandom>(
      reinterpret_cast<void*>(advapi32 ? GetProcAddress(advapi32, "SystemFunction036") : nullptr));
  if (!gen_random || !gen_random(&seed, sizeof(seed))) {
    // Not expected on Windows 7 and later; still better than the fixed value.
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    seed = static_cast<uintptr_t>(now.QuadPart) ^ (uintptr_t{GetCurrentProcessId()} << 16) ^
           reinterpret_cast<uintptr_t>(&seed);
  }
  __stack_chk_guard ^= seed;
}
