// Unpacking the package into the install folder: one pass over every entry with
// displacement of files that cannot be replaced, then a second pass for the
// entries that came out empty.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "sys/held_file.h"

namespace install {

enum class UnpackResult {
  kDone,
  kNotAnArchive,  // the package cannot be opened as a zip archive
  kEntryFailed,   // an entry could not (or must not) be written, even after displacement
  kStopped,       // the stop flag was seen between two entries
};

// Progress after entry i of n: the integer part of i / n * 45 + 50.
int UnpackProgress(int index, int count);

// Both passes read `package` (the held download, never the file at its path).
// Before anything is written the package is refused (kEntryFailed) when an entry
// name could be misread by Windows or the unpacked sizes exceed the free space
// of the install volume; while writing, an entry whose path would pass through a
// link below the chosen parent folder fails the same way.
// `install_dir` and `temp_dir` end with a backslash. `progress` (may be empty)
// receives UnpackProgress after each entry of the first pass.
UnpackResult UnpackPackage(const sys::HeldFile& package, const std::wstring& install_dir,
                           const std::wstring& temp_dir, const std::function<void(int)>& progress,
                           const std::atomic<bool>& stop);

}  // namespace install
