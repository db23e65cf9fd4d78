/*
 * Turns an entry's name into a relative path and tells whether Windows would take that path
 * literally. SafeEntryName rewrites the name, removing drives, leading separators and parent
 * segments until nothing changes. IsUnambiguousName changes nothing and judges each segment by
 * itself; it splits at backslashes only, so it expects a name SafeEntryName has returned.
 */
#include "entry_name.h"

namespace install {
namespace {

// Spaces between or after the dots do not hide a parent segment: "..", "..." and ". ." count,
// while "." and an empty segment do not.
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

// Keeps what follows the last parent segment instead of resolving it: in "a\..\b\c" the ".." ends
// at 4, keep_from becomes 5 and "b\c" remains. A path ending in ".." leaves nothing.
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

// Loops because one root can hide another: "C:\D:x" becomes "\D:x", then "D:x", then "x".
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

bool IsReservedCharacter(wchar_t c) {
  return c < 0x20 || c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' ||
         c == L'*';
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// `upper` must already be in capitals. Both texts have to end together, so "CONX" does not match
// "CON".
bool EqualsUpper(const std::wstring& text, const wchar_t* upper) {
  size_t i = 0;
  for (; i < text.size() && upper[i] != L'\0'; ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return i == text.size() && upper[i] == L'\0';
}

// Windows also counts the superscript digits as port numbers.
bool IsPortDigit(wchar_t c) {
  return (c >= L'1' && c <= L'9') || c == L'\u00b9' || c == L'\u00b2' || c == L'\u00b3';
}

// The part before the first dot decides, with trailing spaces trimmed as
// Windows trims them ("nul .txt" is the device too).
bool IsDeviceName(const std::wstring& segment) {
  std::wstring base = segment.substr(0, segment.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (EqualsUpper(base, device)) return true;
  }
  // Exactly one port digit counts: "COM1" is a device, "COM0" and "COM10" are not.
  return base.size() == 4 && IsPortDigit(base[3]) &&
         (EqualsUpper(base.substr(0, 3), L"COM") || EqualsUpper(base.substr(0, 3), L"LPT"));
}

// "NAME~N" before the extension, N being one or more digits.
bool IsShortNameForm(const std::wstring& segment) {
  // "PROGRA~1.EXE" has the base "PROGRA~1": one digit, a tilde before it and text before that.
  // Such a name could reach another file through its short name. "~1" alone does not match, as
  // nothing precedes the tilde.
  const std::wstring base = segment.substr(0, segment.find(L'.'));
  size_t digits = 0;
  while (digits < base.size() && base[base.size() - 1 - digits] >= L'0' &&
         base[base.size() - 1 - digits] <= L'9') {
    ++digits;
  }
  return digits > 0 && digits + 1 < base.size() && base[base.size() - 1 - digits] == L'~';
}

bool IsUnambiguousSegment(const std::wstring& segment) {
  // Doubled or trailing backslashes give empty segments, which pass.
  if (segment.empty()) return true;
  for (wchar_t c : segment) {
    if (IsReservedCharacter(c)) return false;
  }
  // Windows drops trailing dots and spaces, so "a.txt." would land on "a.txt".
  if (segment.back() == L'.' || segment.back() == L' ') return false;
  return !IsDeviceName(segment) && !IsShortNameForm(segment);
}

}  // namespace

bool IsUnambiguousName(const std::wstring& safe_name) {
  size_t start = 0;
  while (start <= safe_name.size()) {
    size_t end = safe_name.find(L'\\', start);
    if (end == std::wstring::npos) end = safe_name.size();
    if (!IsUnambiguousSegment(safe_name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

std::wstring SafeEntryName(const std::wstring& name) {
  std::wstring path = name;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Removing a drive can expose a parent segment ("C:..\\x") and the reverse, so
  // repeat until nothing changes.
  for (;;) {
    // The outer strip handles a root that dropping segments uncovers: "a\..\C:x" becomes "C:x",
    // then "x". A pass can only shorten the path, so the loop ends. A name made of nothing but
    // roots and parent segments comes out empty.
    std::wstring next = StripLeadingRoot(DropParentSegments(StripLeadingRoot(path)));
    if (next == path) return path;
    path = next;
  }
}

}  // namespace install
