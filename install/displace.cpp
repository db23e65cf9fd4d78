#include "displace.h"

#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include <cstdint>
#include <vector>

#include "sys/nt_file.h"
#include "sys/support_log.h"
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

// "1." and six digits (RandomDisplaceText), an index, ".del".
bool IsSetAsideName(const std::wstring& name) {
  constexpr size_t kRandom = 8;
  constexpr wchar_t kEnd[] = L".del";
  constexpr size_t kEndSize = 4;
  if (name.size() < kRandom + 1 + kEndSize || name.compare(0, 2, L"1.") != 0 ||
      name.compare(name.size() - kEndSize, kEndSize, kEnd) != 0) {
    return false;
  }
  for (size_t i = 2; i < name.size() - kEndSize; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return false;
  }
  return true;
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

void RemoveSetAsideFiles(const InstallRoot& root) {
  std::vector<CheckedFolder::Entry> entries;
  if (!root.valid() || !root.folder().List(&entries)) return;
  for (const CheckedFolder::Entry& entry : entries) {
    if (entry.is_folder || !IsSetAsideName(entry.name)) continue;
    DWORD error = 0;
    OwnedHandle file = root.folder().ChildFile(
        entry.name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &error);
    if (file.valid() && DeleteAndClose(std::move(file))) {
      sys::Log("set-aside file %s of an earlier run: deleted", sys::WideToUtf8(entry.name).c_str());
      continue;
    }
    if (error == 0) error = GetLastError();
    sys::Log("set-aside file %s of an earlier run: error %lu, left (in use, or another name of a "
             "read-only file)",
             sys::WideToUtf8(entry.name).c_str(), static_cast<unsigned long>(error));
  }
}

}  // namespace install
