/*
 * Takes the 64-bit name only when the system is 64-bit and that name is not empty, then joins
 * folder and name as they stand.
 */
#include "main_exe.h"

#include "profile/product_profile.h"

namespace install {

const wchar_t* MainExeName(int os_bits) {
  return os_bits == 64 && product::kMainExe64W[0] != L'\0' ? product::kMainExe64W
                                                           : product::kMainExeW;
}

std::wstring MainExePath(const std::wstring& install_dir, int os_bits) {
  return install_dir + MainExeName(os_bits);
}

}  // namespace install
