// Reading a file that the user's programs could have replaced: the install
// folder's records are read by the elevated installer and written back where
// the user can read them, so a link planted in their place must not make it
// read (and so disclose) a file the user cannot read.
#pragma once

#include <cstddef>
#include <string>

namespace install {

enum class CheckedRead { kRead, kMissing, kRefused };

// Reads `name` in `folder` (ending with a backslash) into `bytes`: kRead only
// for a plain file with one name (no link in its place, no second hard link)
// whose final path is that folder's final path and its name, at most
// `max_bytes` long. kMissing when no file stands there; kRefused otherwise.
CheckedRead ReadPlainFile(const std::wstring& folder, const std::wstring& name, size_t max_bytes,
                          std::string* bytes);

}  // namespace install
