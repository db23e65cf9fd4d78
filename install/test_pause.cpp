/*
 * Sleeps for as long as the environment variable of the calling step says; without VX_TEST_HOOKS
 * the function is empty.
 */
#include "test_pause.h"

#include <windows.h>

#include <cwchar>

namespace install {
namespace {

#ifdef VX_TEST_HOOKS
DWORD ReadMilliseconds(const wchar_t* variable) {
  wchar_t text[16] = {};
  const DWORD size = GetEnvironmentVariableW(variable, text, 16);
  // An unset variable gives 0 and a text too long for the buffer gives 16 or more: neither pauses.
  return size > 0 && size < 16 ? static_cast<DWORD>(std::wcstoul(text, nullptr, 10)) : 0;
}
#endif

}  // namespace

void PauseForTests([[maybe_unused]] TestPause where) {
#ifdef VX_TEST_HOOKS
  const wchar_t* variable = where == TestPause::kStage    ? L"VX_TEST_STAGE_PAUSE_MS"
                            : where == TestPause::kSwitch ? L"VX_TEST_SWITCH_PAUSE_MS"
                                                          : L"VX_TEST_STAGING_PAUSE_MS";
  const DWORD pause = ReadMilliseconds(variable);
  if (pause) Sleep(pause);
#endif
}

}  // namespace install
