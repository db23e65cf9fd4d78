/*
 * Rewrites path text alone, without asking the disk whether anything exists there.
 */
#include "toolkit/skin/entry_name.h"

#include <vector>

namespace ui {

std::wstring WithTrailingSlash(const std::wstring& folder) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder;
  return folder + L'\\';
}

std::wstring NormalizeBackslashes(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path) {
    if (c == L'/') c = L'\\';
    // Looks at the last character written, not read, so longer and mixed runs collapse too:
    // "a/\\b" gives "a\b".
    if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += c;
  }
  return out;
}

std::wstring ToEntryName(const std::wstring& path) {
  std::wstring name = path;
  for (auto& c : name) {
    if (c == L'\\') c = L'/';
  }
  // Walk segment by segment; only segments that end in "/" can be "." or "..".
  std::vector<std::wstring> segments;
  size_t start = 0;
  while (start < name.size()) {
    const size_t slash = name.find(L'/', start);
    if (slash == std::wstring::npos) {
      segments.push_back(name.substr(start));
      break;
    }
    const std::wstring segment = name.substr(start, slash - start);
    start = slash + 1;
    if (segment.empty() || segment == L".") continue;
    if (segment == L"..") {
      // For "a\b\..\c.png" the list holds "a/" and "b/", then loses "b/", which gives "a/c.png".
      // With nothing before it, ".." just vanishes: "../x.png" gives "x.png".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    // The slash stays with its segment, so joining needs no separators and a folder path keeps its
    // final slash.
    segments.push_back(segment + L'/');
  }
  std::wstring out;
  for (const auto& segment : segments) out += segment;
  return out;
}

bool IsAbsolutePath(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return true;
  return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

}  // namespace ui
