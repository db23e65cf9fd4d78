// Which of the product's programs is its main one on this system.
#pragma once

#include <string>

namespace install {

// The main program's file name for this bitness: the 64-bit one when the
// product has one and the system is 64-bit, else the 32-bit one.
const wchar_t* MainExeName(int os_bits);

// That program in the install folder (`install_dir` ends with a backslash).
std::wstring MainExePath(const std::wstring& install_dir, int os_bits);

}  // namespace install
