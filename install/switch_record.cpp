/*
 * Keeps one registry value per install folder, tying that folder to the staging and replaced
 * folders of a switch under way. IdentityOf turns an open handle into an identity, Text turns an
 * identity into the value's name or part of its data, and ParseIdentity reads it back.
 * RecordSwitch is called before the switch begins, ReadSwitchRecord by a run that needs to know
 * whose switch it found, and ForgetSwitch once the switch has ended. Writer and reader share a
 * fixed layout, so a change to one needs the same change in the other.
 */
#include "switch_record.h"

#include <sddl.h>

#include "install_records.h"
#include "sys/scoped_key.h"
#include "sys/text.h"

namespace install {
namespace {

// Always the 64-bit view: the shipped 32-bit installer would otherwise be
// redirected to WOW6432Node on 64-bit Windows, and a 64-bit build not.
constexpr REGSAM kView = KEY_WOW64_64KEY;
// Only the administrators and SYSTEM, whatever the key above allows.
constexpr wchar_t kKeySecurity[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";

// Widens char by char, so kMakerKey has to be plain ASCII.
std::wstring KeyPath() {
  const std::string maker(kMakerKey);
  return std::wstring(maker.begin(), maker.end()) + L"\\Setup switches";
}

// "vvvvvvvv-ffffffffffffffff", in hexadecimal digits.
constexpr size_t kTextSize = 25;

// Zero-padded to a fixed width: volume 0x1a2b and file 0x500000007 give
// "00001a2b-0000000500000007". The file ID is printed in halves because an unsigned long has 32
// bits on Windows.
std::wstring Text(const FileIdentity& identity) {
  return sys::FormatW(L"%08lx-%08lx%08lx", static_cast<unsigned long>(identity.volume),
                      static_cast<unsigned long>(identity.file >> 32),
                      static_cast<unsigned long>(identity.file & 0xffffffffu));
}

// Takes just the lower-case digits that Text writes, with no sign, space or prefix: "1f" gives 1,
// then 1 * 16 + 15 = 31. Callers pass at most 16 digits, so the shift loses none.
bool ParseHex(const std::wstring& text, unsigned long long* value) {
  *value = 0;
  for (const wchar_t c : text) {
    const int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                      : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                               : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<unsigned>(digit);
  }
  return !text.empty();
}

// The identity written by Text at `at` in `text`.
bool ParseIdentity(const std::wstring& text, size_t at, FileIdentity* identity) {
  unsigned long long volume = 0;
  // The length test comes first: it keeps the index and both substr calls inside the text.
  if (text.size() < at + kTextSize || text[at + 8] != L'-' ||
      !ParseHex(text.substr(at, 8), &volume) ||
      !ParseHex(text.substr(at + 9, 16), &identity->file)) {
    return false;
  }
  identity->volume = static_cast<DWORD>(volume);
  return true;
}

}  // namespace

FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  // A failed query gives the all-zero identity, for which known() is false, so the functions below
  // refuse it.
  if (!GetFileInformationByHandle(handle, &info)) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

DWORD RecordSwitch(const FileIdentity& install, const SwitchRecord& record) {
  // `replaced` may be unknown here: it is written as zeros and read back as unknown.
  if (!install.known() || !record.staging.known()) return ERROR_INVALID_DATA;
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kKeySecurity, SDDL_REVISION_1,
                                                            &security, nullptr)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), security, FALSE};
  sys::ScopedKey key;
  LONG error =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | kView, &attributes, key.receive(), nullptr);
  // Freed before the error is looked at, so that both paths release it; the key has been created
  // by then.
  LocalFree(security);
  if (error != ERROR_SUCCESS) return static_cast<DWORD>(error);
  const std::wstring text =
      L"staging=" + Text(record.staging) + L" replaced=" + Text(record.replaced);
  // The size is in bytes and counts the terminator. A second record for the same install folder
  // overwrites the first.
  error = RegSetValueExW(key.get(), Text(install).c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  // On the disk before the first rename, as the journal is.
  if (error == ERROR_SUCCESS) error = RegFlushKey(key.get());
  return static_cast<DWORD>(error);
}

SwitchRecord ReadSwitchRecord(const FileIdentity& install) {
  SwitchRecord record;
  sys::ScopedKey key;
  if (!install.known() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0,
                                        KEY_QUERY_VALUE | kView, key.receive()) != ERROR_SUCCESS) {
    return record;
  }
  wchar_t text[128] = {};
  // One character is held back, so the zeroed buffer stays terminated even when the stored string
  // has no terminator.
  DWORD size = sizeof(text) - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), Text(install).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return record;
  }
  // "staging=<identity> replaced=<identity>"
  const std::wstring value(text);
  // 8 for "staging=", 25 for the identity and 10 for " replaced=" make 43; the whole value is 68
  // characters, and any other length is refused.
  constexpr size_t kReplacedAt = 8 + kTextSize + 10;
  if (value.size() != kReplacedAt + kTextSize || value.compare(0, 8, L"staging=") != 0 ||
      value.compare(8 + kTextSize, 10, L" replaced=") != 0 ||
      !ParseIdentity(value, 8, &record.staging) ||
      !ParseIdentity(value, kReplacedAt, &record.replaced)) {
    // A fresh record, because `staging` may already be filled in when the second identity fails to
    // parse.
    return {};
  }
  record.found = record.staging.known();
  return record;
}

// A missing key or value is no error, so this may be called when nothing is recorded.
void ForgetSwitch(const FileIdentity& install) {
  sys::ScopedKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_SET_VALUE | kView,
                    key.receive()) == ERROR_SUCCESS) {
    RegDeleteValueW(key.get(), Text(install).c_str());
  }
}

}  // namespace install
