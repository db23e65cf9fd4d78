// Obtaining the package: a first attempt, then one retry per DNS server of the
// build's retry list, each attempt judged by the file it leaves behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "net/http_client.h"
#include "sys/held_file.h"
#include "sys/private_dir.h"

namespace install {

enum class DownloadResult { kObtained, kFailed, kStopped };

// Smallest package the first and the final judgement accept; a retry stops only
// on a file larger than this.
inline constexpr int64_t kMinPackageSize = 512;

struct ObtainedPackage {
  DownloadResult result = DownloadResult::kFailed;
  // The last attempt's file, still held (kObtained: the package to unpack).
  sys::HeldFile file;
};

// Downloads `url` to the file `name` in `folder`, a folder that only the
// installer can change; the package and its signature (`name` + ".sig") are
// created relative to the folder's handle, and are deleted through their own
// handles (or go with the process, however it ends). Every attempt writes a
// freshly created file (or the file
// a broken attempt left, see below) through one handle and is judged by that
// handle's length, so nothing put at the path by another program is ever judged
// or read. A file large enough to be judged is then checked through the same
// handle: unless it is a readable archive and, when the build names a signing
// key, its signature (`url` + ".sig") verifies, it is deleted at once, like a
// failed transfer. A package that arrived whole but whose signature could not be
// fetched stays, and the next attempts fetch only the signature. `receiver` sees
// the transfer's progress and can abort it; `stop` is checked before every
// attempt. The package counts as obtained when the file holds at least
// kMinPackageSize bytes after the last attempt; otherwise nothing is left. A
// transfer that breaks mid-body keeps its bytes in the held file, and the next
// attempt appends only the rest (Range guarded by If-Range) or starts the file
// over when the server sends it whole; those bytes are no package for the
// judgements.
ObtainedPackage DownloadPackage(const std::string& url, const sys::PrivateDir& folder,
                                const std::wstring& name,
                                net::DownloadProgressReceiver* receiver,
                                const std::atomic<bool>& stop);

}  // namespace install
