// minizip file access through a file the caller holds open (sys::HeldFile), so
// that the archive read is the very file that was downloaded or checked.
#pragma once

#include "ioapi.h"

namespace install {

// Functions for unzOpen2_64 whose "path" argument is a `const sys::HeldFile*`.
// The held file is only read (at explicit offsets) and stays open when minizip
// closes its stream.
zlib_filefunc64_def HeldFileZipFunctions();

}  // namespace install
