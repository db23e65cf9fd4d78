// Reading a file that the user's programs could have replaced: the install
// folder's records are read by the elevated installer and written back where
// the user can read them, so a link planted in their place must not make it
// read (and so disclose) a file the user cannot read.
#pragma once

#include <cstddef>
#include <string>

#include "checked_folder.h"

namespace install {

enum class CheckedRead { kRead, kMissing, kRefused };

// Reads `name` (a bare name) in the held `folder` into `bytes`, opened relative
// to the folder's handle, so no path above it is looked up again: kRead only
// for a plain file with one name (no link in its place, no second hard link)
// whose final path is that folder's final path and its name, at most
// `max_bytes` long. kMissing when no file stands there; kRefused otherwise.
CheckedRead ReadPlainFile(const CheckedFolder& folder, const std::wstring& name, size_t max_bytes,
                          std::string* bytes);

}  // namespace install
