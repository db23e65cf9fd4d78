// Whether a downloaded package may be unpacked: it carries the vendor's
// signature (when the build names a signing key) and it is a readable archive.
#pragma once

#include <string>

#include "package_signature.h"
#include "sys/held_file.h"

namespace install {

enum class PackageCheck { kAccepted, kBadSignature, kNotAnArchive };

// Reads `package` through its held handle, the one that is later unpacked, so the
// bytes checked are the bytes used. `signature`: the bytes of the package's
// signature file (empty when there was none); `public_key`: 64 bytes, or empty
// when this build checks no signatures. `written` (may be null): the digest
// taken while the package was written, used when it covers the whole file;
// otherwise the package is read and hashed.
PackageCheck CheckPackage(const sys::HeldFile& package, const std::string& signature,
                          const std::string& public_key, RunningDigest* written = nullptr);

}  // namespace install
