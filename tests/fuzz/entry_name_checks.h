// What a sanitised archive entry name must satisfy, shared by the entry-name
// and the archive targets.
#pragma once

#include <string>

#include "fuzz_text.h"
#include "install/safe_entry_name.h"

namespace fuzz {

// A segment Windows would read as a parent: dots and spaces only, two dots or more.
inline bool IsParentSegment(const std::u16string& segment) {
  int dots = 0;
  for (const char16_t c : segment) {
    if (c == u'.') {
      ++dots;
    } else if (c != u' ') {
      return false;
    }
  }
  return dots >= 2;
}

inline void CheckSafeName(const std::u16string& raw, const std::u16string& safe) {
  const std::string shown = "name \"" + Utf16To8(raw) + "\" -> \"" + Utf16To8(safe) + "\"";
  FUZZ_CHECK(safe.find(u'/') == std::u16string::npos, shown);
  FUZZ_CHECK(safe.empty() || safe[0] != u'\\', shown);
  const bool drive = safe.size() >= 2 && safe[1] == u':' &&
                     ((safe[0] >= u'a' && safe[0] <= u'z') || (safe[0] >= u'A' && safe[0] <= u'Z'));
  FUZZ_CHECK(!drive, shown);
  // Walking the segments from the install folder never climbs above it.
  int depth = 0;
  size_t start = 0;
  while (start <= safe.size()) {
    size_t end = safe.find(u'\\', start);
    if (end == std::u16string::npos) end = safe.size();
    const std::u16string segment = safe.substr(start, end - start);
    FUZZ_CHECK(!IsParentSegment(segment), shown);
    if (!segment.empty() && segment != u".") ++depth;
    FUZZ_CHECK(depth >= 0, shown);
    start = end + 1;
  }
  FUZZ_CHECK(install::SafeEntryName(safe) == safe, shown + " is not stable");

  // A name the installer writes holds no segment that Windows reads as a
  // stream, with a reserved character, or with a trailing dot or space.
  if (!install::IsUnambiguousName(safe)) return;
  start = 0;
  while (start <= safe.size()) {
    size_t end = safe.find(u'\\', start);
    if (end == std::u16string::npos) end = safe.size();
    const std::u16string segment = safe.substr(start, end - start);
    for (const char16_t c : segment) {
      FUZZ_CHECK(c >= 0x20 && std::u16string(u":<>\"|?*").find(c) == std::u16string::npos, shown);
    }
    FUZZ_CHECK(segment.empty() || (segment.back() != u'.' && segment.back() != u' '), shown);
    start = end + 1;
  }
}

}  // namespace fuzz
