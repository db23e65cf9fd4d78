// Paths of skin files: joining folder parts and turning a relative path into
// the name of a package entry.
#pragma once

#include <string>

#include "toolkit/core/text16.h"

namespace ui {

// Appends a backslash unless `folder` is empty or already ends in "\" or "/".
Text16 WithTrailingSlash(const Text16& folder);

// "/" becomes "\" and every "\\" pair becomes one backslash.
Text16 NormalizeBackslashes(const Text16& path);

// Backslashes to "/", "//" to "/", leading and doubled slashes dropped, "./"
// dropped and "../" removed together with the segment before it.
Text16 ToEntryName(const Text16& path);

// True for "C:\..." / "\\server" / "\rooted" style paths.
bool IsAbsolutePath(const Text16& path);

}  // namespace ui
