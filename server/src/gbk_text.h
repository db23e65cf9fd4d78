// Installer texts are code page 936 bytes; storage and pages hold UTF-8.
#pragma once

#include <string>

namespace collector {

// Decodes GBK/GB18030 bytes to UTF-8. A byte that starts no valid character
// becomes U+FFFD, and so does NUL, so the result is always valid UTF-8 text.
std::string GbkToUtf8(const std::string& bytes);

}  // namespace collector
