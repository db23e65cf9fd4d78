// The text of an INI file as the system's private-profile writer
// (WritePrivateProfileStringW) leaves it, composed in memory so that the file
// can be written once through a handle that was checked, instead of being
// opened by its path once per value.
#pragma once

#include <string>
#include <vector>

namespace install {

struct ProfileValue {
  std::wstring section;
  std::wstring key;
  std::wstring value;
};

// `file` (the file's bytes, empty for a new file) after the values were set in
// order, one by one, as the profile writer sets them: a key that is there gets
// its new value on its line, a missing key goes after the last line of its
// section, a missing section goes to the end; every other line stays as it
// was. A file that starts with a UTF-16 byte order mark stays UTF-16, any other
// is ANSI text (the system's code page). Section and key names are matched
// without regard to ASCII case.
std::string SetProfileValues(const std::string& file, const std::vector<ProfileValue>& values);

// `value` without control characters, so that it stays on its own line.
std::wstring ProfileSafeValue(const std::wstring& value);

}  // namespace install
