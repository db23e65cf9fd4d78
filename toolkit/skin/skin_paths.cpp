/*
 * Plain string work on skin paths: two functions shape backslash paths for the disk, one builds
 * the slash-separated name an archive entry has, and one tells rooted paths from relative ones.
 */
#include "toolkit/skin/skin_paths.h"

#include <vector>

namespace ui {

Text16 WithTrailingSlash(const Text16& folder) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder;
  return folder + UI_TEXT('\\');
}

Text16 NormalizeBackslashes(const Text16& path) {
  Text16 out;
  out.reserve(path.size());
  for (Char16 c : path) {
    if (c == L'/') c = L'\\';
    if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += c;
  }
  return out;
}

Text16 ToEntryName(const Text16& path) {
  Text16 name = path;
  for (auto& c : name) {
    if (c == L'\\') c = L'/';
  }
  // Walk segment by segment; only segments that end in "/" can be "." or "..".
  std::vector<Text16> segments;
  // For "theme\.\a\..\b.png" the list grows to "theme/", "a/", loses "a/" at the "..", and the
  // tail completes "theme/b.png". A ".." with nothing kept before it is dropped, so the name
  // cannot climb above its root.
  size_t start = 0;
  while (start < name.size()) {
    const size_t slash = name.find(L'/', start);
    if (slash == Text16::npos) {
      segments.push_back(name.substr(start));
      break;
    }
    const Text16 segment = name.substr(start, slash - start);
    start = slash + 1;
    if (segment.empty() || segment == UI_TEXT(".")) continue;
    if (segment == UI_TEXT("..")) {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment + UI_TEXT('/'));
  }
  Text16 out;
  for (const auto& segment : segments) out += segment;
  return out;
}

bool IsAbsolutePath(const Text16& path) {
  if (path.size() >= 2 && path[1] == L':') return true;
  return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

}  // namespace ui
