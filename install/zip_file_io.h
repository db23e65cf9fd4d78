// minizip file access through a file the caller holds open (sys::HeldFile), so
// that the archive read is the very file that was downloaded or checked. The
// toolkit reads its skin package from memory through a table of its own
// (toolkit/skin/memory_zip_io.h): the toolkit stays independent of the
// installer, so the two tables stay apart.
#pragma once

#include "ioapi.h"

namespace install {

// Functions for unzOpen2_64 whose "path" argument is a `const sys::HeldFile*`.
// The held file is only read (at explicit offsets) and stays open when minizip
// closes its stream.
zlib_filefunc64_def HeldFileZipFunctions();

}  // namespace install
