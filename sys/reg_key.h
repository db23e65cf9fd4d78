// Registry strings under one root key, through the ANSI calls (code page 936
// texts) or, for texts that may hold any character, the Unicode calls. Every operation opens the subkey, does its one read or write and
// closes it again.
#pragma once

#include <windows.h>

#include <string>

namespace sys {

class RegKey {
 public:
  explicit RegKey(HKEY root) : root_(root) {}

  // REG_SZ gives the text up to its first NUL; REG_EXPAND_SZ and REG_MULTI_SZ
  // every byte unexpanded; other types leave `text` unchanged. True when the
  // subkey opened and the value was read; `type` is then its registry type
  // (set to 0 once the subkey has opened).
  bool ReadString(const std::string& subkey, const std::string& value_name, std::string& text,
                  DWORD& type) const;
  // Creates missing keys; writes REG_SZ with its terminating NUL.
  bool WriteString(const std::string& subkey, const std::string& value_name,
                   const std::string& text) const;
  // The same through the Unicode calls: any text survives, whatever the code page.
  bool WriteText(const std::wstring& subkey, const std::wstring& value_name,
                 const std::wstring& text) const;

 private:
  HKEY root_;
};

}  // namespace sys
