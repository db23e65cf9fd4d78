// Prints what the program sees of Windows: "<code> <class> <bits>".
#include <cstdio>

#include "system_info.h"

int wmain() {
  std::printf("%d %s %d\n", sys::GetOsVersionCode(), sys::GetOsClass().c_str(), sys::GetOsBits());
  return 0;
}
