// Free-space text of the custom-install page.
#pragma once

#include <cstdint>
#include <string>

// Byte count as "%.2f" in the largest unit (B, KB, MB, GB) that the count
// strictly exceeds; the quotient is rounded to single precision first.
std::wstring FormatByteCount(uint64_t bytes);

// Free bytes available to the calling user on the volume holding `path`, as
// FormatByteCount text; empty when the system cannot tell.
std::wstring FormatFreeSpace(const std::wstring& path);
