/*
 * Checks a path by name, component by component, for links, and splits off the parent folder that
 * InstallRoot::Open compares against.
 */
#include "link_guard.h"

#include <windows.h>

namespace install {

bool CrossesLink(const std::wstring& base, const std::wstring& path) {
  // A path that does not begin with `base` exactly, case included, is reported as crossing.
  if (path.compare(0, base.size(), base) != 0) return true;
  size_t at = base.size();
  while (at < path.size()) {
    if (path[at] == L'\\') {
      ++at;
      continue;
    }
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    // The query describes a link itself, not its target.
    const DWORD attributes = GetFileAttributesW(path.substr(0, end).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    at = end;
  }
  return false;
}

std::wstring ChosenParent(const std::wstring& install_dir) {
  size_t end = install_dir.size();
  while (end > 0 && install_dir[end - 1] == L'\\') --end;
  // "C:\App\" gives "C:\"; "C:\" gives an empty string, which InstallRoot::Open refuses.
  const size_t cut = install_dir.rfind(L'\\', end == 0 ? 0 : end - 1);
  return cut == std::wstring::npos ? std::wstring() : install_dir.substr(0, cut + 1);
}

}  // namespace install
