/*
 * Renames a file through its checked handle to a random name directly in the install folder, then
 * registers that name for deletion at restart.
 */
#include "displace.h"

#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include <cstdint>

#include "sys/nt_file.h"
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

// The remainder lies between 0 and 999999 and is padded with zeros: 42 gives "1.000042".
std::wstring RandomDisplaceText() {
  // The six decimals are drawn directly: printing a double near 2 with "%f"
  // could round it up to "2.000000".
  return sys::FormatW(L"1.%06u", static_cast<unsigned>(CryptoRandom() % 1000000));
}

bool DisplaceFile(const InstallRoot& root, const CheckedFolder& folder, const std::wstring& name,
                  int index) {
  DWORD error = 0;
  // Renaming through a handle needs the DELETE right on it.
  const OwnedHandle file =
      folder.ChildFile(name, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &error);
  if (!file.valid()) return false;
  // The index follows the digits directly: "1.583112" and 3 make "1.5831123.del".
  const std::wstring aside = sys::FormatW(L"%s%d.del", RandomDisplaceText().c_str(), index);
  if (!sys::RenameInFolder(file.get(), root.folder().handle(), aside, false)) return false;
  // The file is already out of the way here, so a failure to schedule the deletion does not change
  // the result.
  MoveFileExW((root.dir() + aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return true;
}

}  // namespace install
