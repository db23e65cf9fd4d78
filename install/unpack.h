// Unpacking the package into the install folder: one pass over every entry into
// a staging folder inside it, a second pass for the entries that came out empty,
// then the switch that moves the staged files onto their targets (files in use
// are moved aside there; staged_switch.h).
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
  kDiskFull,      // the install volume is full, or too small for the package
  kStopped,       // the stop flag was seen before the switch (nothing changed) or
                  // during it (the switch was finished first)
};

// The entry that ended the unpack (kEntryFailed, kDiskFull).
struct EntryFailure {
  std::wstring name;  // its safe name; empty when the package does not fit or the
                      // install folder itself was refused
  // The Win32 error: ERROR_INVALID_NAME for a name Windows could misread,
  // ERROR_NOT_SUPPORTED for an unknown compression method,
  // kErrorOutsideInstallFolder, ERROR_DISK_FULL, ERROR_ALREADY_EXISTS for a
  // name in the staging folder that another program took, or what the open,
  // the write or the data gave (zip_reader.h).
  unsigned long error = 0;
  bool switching = false;  // the switch had begun: the next run finishes it
};

struct UnpackOutcome {
  UnpackResult result = UnpackResult::kDone;
  EntryFailure failure;
  double switch_seconds = 0;  // how long the install folder held two versions
};

// Progress after entry i of n: the integer part of i / n * 45 + 50.
int UnpackProgress(int index, int count);

// Both passes read `package` (the held download, never the file at its path).
// First an earlier run's switch is finished or its staging folder removed
// (RecoverInstallFolder). Before anything is written the package is refused
// when an entry name could be misread by Windows or an entry's compression
// method is not one the reader knows (kEntryFailed, ERROR_NOT_SUPPORTED) or the
// unpacked sizes exceed the free space of the install volume (kDiskFull; the
// old files stay until the switch, so the whole size is asked for). Every file
// is written into the staging folder through a handle checked to lie inside it
// (install_root.h); an entry that resolves elsewhere fails (kEntryFailed), as
// does an install folder that is itself a link, and a name in the staging
// folder (made new) that the unpack did not make: nothing another program put
// there is written into or moved. An entry whose safe name is empty names the
// install folder itself and is skipped. A write that finds the volume full
// gives kDiskFull. Any failure or stop before the switch removes the
// staging folder and leaves the install folder as it was. `install_dir` ends
// with a backslash. The first pass runs on `threads` threads (0: one per core,
// at most kMaxUnpackThreads; parallel_stage.h), each reading `package` through
// its own view; the first failure or the stop ends them all. `progress` (may be
// empty) receives each new value of UnpackProgress of 0, 1, 2, ... as entries of
// the first pass are done, on the calling thread, and nothing once `stop` is seen.
UnpackOutcome UnpackPackage(const sys::HeldFile& package, const std::wstring& install_dir,
                            const std::function<void(int)>& progress,
                            const std::atomic<bool>& stop, int threads = 0);

}  // namespace install
