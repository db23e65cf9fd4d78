// minizip file access to an archive held in memory (the skin package inside the
// executable). The installer reads its packages through a table of its own
// (install/zip_file_io.h: a held file, read in blocks): the toolkit knows
// nothing of the installer, so the two tables stay apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ioapi.h"

namespace ui {

// The bytes an archive opened through MemoryZipFunctions reads; they must
// outlive the archive.
struct MemoryZipSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Functions for unzOpen2_64 that read `source` (the path argument is ignored).
// Only reading is supported; each open stream keeps its own position.
zlib_filefunc64_def MemoryZipFunctions(MemoryZipSource* source);

}  // namespace ui
