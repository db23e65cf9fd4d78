// Turns an archive entry's name into a path relative to the install folder that
// cannot leave it.
#pragma once

#include <string>

namespace install {

// Slashes become backslashes; every ".." segment is dropped together with everything
// before it (a segment of dots and spaces only, with two dots or more, counts as one:
// Windows trims trailing dots and spaces); then leading drives ("C:") and leading
// separators are removed. A trailing separator (a folder entry) is kept.
std::wstring SafeEntryName(const std::wstring& name);

}  // namespace install
