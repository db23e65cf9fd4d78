#include "displace.h"

#include <windows.h>

#include <random>

#include "sys/text.h"

namespace install {

std::wstring RandomDisplaceText() {
  std::random_device source;
  std::mt19937 generator(source());
  std::uniform_real_distribution<double> number(1.0, 2.0);
  return sys::Utf8ToWide(sys::FormatA("%f", number(generator)));
}

void DisplaceFile(const std::wstring& target, const std::wstring& install_dir,
                  const std::wstring& temp_dir, int index) {
  const std::wstring first =
      sys::FormatW(L"%s%s%d.del", install_dir.c_str(), RandomDisplaceText().c_str(), index);
  const std::wstring second =
      sys::FormatW(L"%s%s%d.del", temp_dir.c_str(), RandomDisplaceText().c_str(), index);
  MoveFileW(target.c_str(), first.c_str());
  MoveFileW(first.c_str(), second.c_str());
  MoveFileExW(second.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace install
