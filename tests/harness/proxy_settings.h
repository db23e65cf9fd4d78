// Writes the current user's Internet proxy settings for the length of a test, in
// the binary value that WinHTTP reads (DefaultConnectionSettings), and puts the
// earlier value back afterwards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace test_files {

// The constructor saves the value it finds and the destructor puts it back, so nested objects must
// be destroyed in reverse order of creation.
class ScopedProxySettings {
 public:
  // Any part may be empty; an empty proxy and script means a direct connection.
  ScopedProxySettings(const std::string& proxy, const std::string& bypass,
                      const std::string& script_url) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS) {
      // A null key marks the object as inactive, so the destructor leaves the registry alone.
      key_ = nullptr;
      return;
    }
    DWORD size = 0;
    // With no buffer the call reports just the size, and its result tells whether there is a value
    // to restore.
    had_value_ = RegQueryValueExA(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (had_value_) {
      earlier_.resize(size);
      RegQueryValueExA(key_, kValue, nullptr, nullptr,
                       reinterpret_cast<BYTE*>(&earlier_[0]), &size);
    }
    // Bit 1 is always set, 2 joins with a proxy and 4 with a script: a proxy alone gives 3, both
    // give 7.
    const uint32_t flags = 1u | (proxy.empty() ? 0u : 2u) | (script_url.empty() ? 0u : 4u);
    std::string value;
    AppendWord(&value, 0x46);
    // Raised before use, so the first object writes 0x101 and the next one in the process 0x102.
    AppendWord(&value, ++counter_);
    AppendWord(&value, flags);
    AppendText(&value, proxy);
    AppendText(&value, bypass);
    AppendText(&value, script_url);
    value.append(32, '\0');
    RegSetValueExA(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>(value.size()));
  }

  ~ScopedProxySettings() {
    if (key_ == nullptr) return;
    if (had_value_) {
      RegSetValueExA(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(earlier_.data()),
                     static_cast<DWORD>(earlier_.size()));
    } else {
      RegDeleteValueA(key_, kValue);
    }
    RegCloseKey(key_);
  }

  // A copy would restore the value and close the same key a second time.
  ScopedProxySettings(const ScopedProxySettings&) = delete;
  ScopedProxySettings& operator=(const ScopedProxySettings&) = delete;

 private:
  static constexpr char kKey[] =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr char kValue[] = "DefaultConnectionSettings";

  // Low byte first: 0x46 becomes the bytes 46 00 00 00.
  static void AppendWord(std::string* out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(word >> (8 * i)));
  }
  // The length goes first, so an empty text still takes four zero bytes and the next field keeps
  // its place.
  static void AppendText(std::string* out, const std::string& text) {
    AppendWord(out, static_cast<uint32_t>(text.size()));
    out->append(text);
  }

  inline static uint32_t counter_ = 0x100;
  HKEY key_ = nullptr;
  bool had_value_ = false;
  std::string earlier_;
};

}  // namespace test_files
