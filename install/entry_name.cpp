#include "entry_name.h"

namespace install {
namespace {

bool IsParentSegment(const std::wstring& segment) {
  int dots = 0;
  for (wchar_t c : segment) {
    if (c == L'.') {
      ++dots;
    } else if (c != L' ') {
      return false;
    }
  }
  return dots >= 2;
}

bool StartsWithDrive(const std::wstring& name) {
  return name.size() >= 2 && name[1] == L':' &&
         ((name[0] >= L'a' && name[0] <= L'z') || (name[0] >= L'A' && name[0] <= L'Z'));
}

std::wstring DropParentSegments(const std::wstring& path) {
  size_t keep_from = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (IsParentSegment(path.substr(start, end - start))) keep_from = end + 1;
    start = end + 1;
  }
  return keep_from < path.size() ? path.substr(keep_from) : std::wstring();
}

std::wstring StripLeadingRoot(std::wstring path) {
  for (;;) {
    if (StartsWithDrive(path)) {
      path.erase(0, 2);
    } else if (!path.empty() && path[0] == L'\\') {
      path.erase(0, 1);
    } else {
      return path;
    }
  }
}

}  // namespace

std::wstring SafeEntryName(const std::wstring& name) {
  std::wstring path = name;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Removing a drive can expose a parent segment ("C:..\\x") and the reverse, so
  // repeat until nothing changes.
  for (;;) {
    std::wstring next = StripLeadingRoot(DropParentSegments(StripLeadingRoot(path)));
    if (next == path) return path;
    path = next;
  }
}

}  // namespace install
