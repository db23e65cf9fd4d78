#include "stack_guard.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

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

__attribute__((no_stack_protector)) void SeedStackGuard() {
  uintptr_t seed = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof(seed),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // Not expected on Windows 7 and later; still better than the fixed value.
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    seed = static_cast<uintptr_t>(now.QuadPart) ^ (uintptr_t{GetCurrentProcessId()} << 16) ^
           reinterpret_cast<uintptr_t>(&seed);
  }
  __stack_chk_guard ^= seed;
}
