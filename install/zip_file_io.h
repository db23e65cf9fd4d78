// minizip file access over Win32 handles, so archives open by their UTF-16 path.
#pragma once

#include "ioapi.h"

namespace install {

// Functions for unzOpen2_64 that take the archive path as a `const wchar_t*`.
zlib_filefunc64_def Win32ZipFileFunctions();

}  // namespace install
