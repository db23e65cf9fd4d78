#include "displace.h"

#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include <cstdint>

#include "sys/text.h"

namespace install {
namespace {

uint32_t CryptoRandom() {
  uint32_t value = 0;
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL,
                           CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
    CryptGenRandom(provider, sizeof(value), reinterpret_cast<BYTE*>(&value));
    CryptReleaseContext(provider, 0);
  }
  return value;
}

}  // namespace

std::wstring RandomDisplaceText() {
  // The six decimals are drawn directly: printing a double near 2 with "%f"
  // could round it up to "2.000000".
  return sys::FormatW(L"1.%06u", static_cast<unsigned>(CryptoRandom() % 1000000));
}

void DisplaceFile(const InstallRoot& root, const std::wstring& relative,
                  const std::wstring& temp_dir, int index) {
  const std::wstring first =
      sys::FormatW(L"%s%s%d.del", root.dir().c_str(), RandomDisplaceText().c_str(), index);
  const std::wstring second =
      sys::FormatW(L"%s%s%d.del", temp_dir.c_str(), RandomDisplaceText().c_str(), index);
  TargetFile file = root.OpenForMove(relative);
  if (!file.MoveTo(first)) return;
  if (file.MoveTo(second)) {
    MoveFileExW(second.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  } else {
    MoveFileExW(first.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

}  // namespace install
