// Paths of skin files: joining folder parts and turning a relative path into
// the name of a package entry.
#pragma once

#include <string>

namespace ui {

// Appends a backslash unless `folder` is empty or already ends in "\" or "/".
std::wstring WithTrailingSlash(const std::wstring& folder);

// "/" becomes "\" and every "\\" pair becomes one backslash.
std::wstring NormalizeBackslashes(const std::wstring& path);

// Backslashes to "/", "//" to "/", leading and doubled slashes dropped, "./"
// dropped and "../" removed together with the segment before it.
std::wstring ToEntryName(const std::wstring& path);

// True for "C:\..." / "\\server" / "\rooted" style paths.
bool IsAbsolutePath(const std::wstring& path);

}  // namespace ui
