// Digests as lower-case hex, the form in which reports and settings carry them.
#pragma once

#include <string>

namespace collector {

// Empty when the digest cannot be taken.
std::string Md5Hex(const std::string& text);
std::string Sha256Hex(const std::string& text);
std::string HmacSha256Hex(const std::string& key, const std::string& text);

// Equal texts of equal length, compared without an early exit (secrets and signatures).
bool SameText(const std::string& a, const std::string& b);

}  // namespace collector
