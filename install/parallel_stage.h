// The first pass of the unpack on several threads: entries are independent, so
// each thread takes the next one and extracts it through its own view of the
// package (zip_reader.h), while the calling thread reports progress and watches
// the stop flag. Decoding LZMA costs several times what deflate does per byte;
// spread over the cores it no longer holds the install up.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "install_root.h"
#include "zip_reader.h"

namespace install {

// At most this many threads. Measured on a product-like package (Wine's PE
// files) with 15 cores: 4 threads took 1.5 times as long as 6, and 8 gained a
// tenth more while each thread may hold an entry's dictionary (up to 64 MB) in
// a 32-bit process.
inline constexpr int kMaxUnpackThreads = 6;

// The entries in the groups the threads take them in: entries whose names can
// name one file (Windows compares names without regard to case) form one group,
// in archive order, so the later entry's data is what stays, as it did one
// entry after another. The largest groups (by unpacked size) come first.
struct EntryGroups {
  std::vector<int> entries;   // entry indices, each group's together
  std::vector<size_t> starts;  // where each group begins in `entries`, then the end
  size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
};
EntryGroups GroupEntries(const ZipReader& reader);

struct StageOutcome {
  bool stopped = false;  // `stop` was seen (nothing more was started)
  int failed = -1;       // the entry whose failure stopped every thread, or -1
  DWORD error = 0;       // its Win32 error (or why no thread could start)
};

// Extracts every entry into `staging` on `threads` threads (at least one).
// `progress` (may be empty) hears each new value of UnpackProgress of 0, 1, ...
// as entries are done, on the calling thread, never after `stop` was seen. The first failure
// stops the other threads between blocks; so does `stop`. An entry whose safe
// name is empty names the staging folder itself: it is skipped and logged.
// Pauses after each entry in the test build (TestPause::kStage).
StageOutcome StageEntries(const ZipReader& reader, const InstallRoot& staging,
                          const std::function<void(int)>& progress,
                          const std::atomic<bool>& stop, int threads);

// The number of threads for an unpack of `groups` groups on this machine.
int UnpackThreads(size_t groups);

}  // namespace install
