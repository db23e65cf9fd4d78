#include "reg_key.h"

#include <vector>

#include "scoped_key.h"

namespace sys {

bool RegKey::ReadString(const std::string& subkey, const std::string& value_name,
                        std::string& text, DWORD& type) const {
  ScopedKey key;
  if (RegOpenKeyExA(root_, subkey.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS)
    return false;
  type = 0;
  DWORD size = 0;
  DWORD found_type = 0;
  // With no buffer this call only reports the size in bytes, which sizes the buffer for the second
  // call.
  LONG result = RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &found_type, nullptr, &size);
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return false;
  std::vector<char> data(size + 1, '\0');  // one spare NUL for an unterminated REG_SZ
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &found_type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return false;
  switch (found_type) {
    case REG_SZ:
      text = std::string(data.data());
      break;
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      // The size now counts the bytes really read, stored NULs included: a REG_EXPAND_SZ "ab"
      // saved with its terminator gives three characters.
      text.assign(data.data(), size);
      break;
    default:
      break;
  }
  type = found_type;
  return true;
}

bool RegKey::WriteString(const std::string& subkey, const std::string& value_name,
                         const std::string& text) const {
  ScopedKey key;
  if (RegCreateKeyExA(root_, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE, nullptr, key.receive(), nullptr) != ERROR_SUCCESS)
    return false;
  return RegSetValueExA(key.get(), value_name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool RegKey::WriteText(const std::wstring& subkey, const std::wstring& value_name,
                       const std::wstring& text) const {
  ScopedKey key;
  if (RegCreateKeyExW(root_, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE, nullptr, key.receive(), nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6.
  return RegSetValueExW(key.get(), value_name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace sys
