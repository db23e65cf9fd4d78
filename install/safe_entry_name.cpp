/*
 * Reduces an archive entry's name to a relative path, and tells whether Windows could take such a
 * path for something else. SafeEntryName turns slashes into backslashes, then strips roots and
 * parent segments until the path no longer changes. IsUnambiguousName splits its argument at
 * backslashes alone, so it expects a name that has been through SafeEntryName. Neither touches the
 * disk: both judge the text by itself.
 */
#include "safe_entry_name.h"

namespace install {
namespace {

using Char = EntryText::value_type;

// ".. ", ". ." and "..." count as parents; "." has one dot too few, and an empty segment has none.
bool IsParentSegment(const EntryText& segment) {
  int dots = 0;
  for (Char c : segment) {
    if (c == L'.') {
      ++dots;
    } else if (c != L' ') {
      return false;
    }
  }
  return dots >= 2;
}

bool StartsWithDrive(const EntryText& name) {
  return name.size() >= 2 && name[1] == L':' &&
         ((name[0] >= L'a' && name[0] <= L'z') || (name[0] >= L'A' && name[0] <= L'Z'));
}

// Keeps what follows the last parent segment: in "a\..\b" the ".." ends at 4, so keep_from is 5
// and "b" is left. For "a\.." keep_from is 5 with a size of 4, past the end, hence the comparison
// before substr.
EntryText DropParentSegments(const EntryText& path) {
  size_t keep_from = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == EntryText::npos) end = path.size();
    if (IsParentSegment(path.substr(start, end - start))) keep_from = end + 1;
    start = end + 1;
  }
  return keep_from < path.size() ? path.substr(keep_from) : EntryText();
}

// Only "." segments (and separators): the install folder itself, nothing to write.
bool NamesTheFolderItself(const EntryText& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == EntryText::npos) end = path.size();
    const EntryText segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ENTRY_TEXT(".")) return false;
    start = end + 1;
  }
  return true;
}

// Loops because one root can hide another: "C:\D:x" becomes "\D:x", then "D:x", then "x".
EntryText StripLeadingRoot(EntryText path) {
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

bool IsReservedCharacter(Char c) {
  return c < 0x20 || c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' ||
         c == L'*';
}

Char Upper(Char c) { return c >= L'a' && c <= L'z' ? static_cast<Char>(c - 32) : c; }

// `upper` must already be upper case and end in a null. Both texts have to end together, so "CO"
// does not match "CON".
bool EqualsUpper(const EntryText& text, const Char* upper) {
  size_t i = 0;
  for (; i < text.size() && upper[i] != L'\0'; ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return i == text.size() && upper[i] == L'\0';
}

// Windows also counts the superscript digits as port numbers.
bool IsPortDigit(Char c) {
  return (c >= L'1' && c <= L'9') || c == L'\u00b9' || c == L'\u00b2' || c == L'\u00b3';
}

// The part before the first dot decides, with trailing spaces trimmed as
// Windows trims them ("nul .txt" is the device too).
bool IsDeviceName(const EntryText& segment) {
  EntryText base = segment.substr(0, segment.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const Char* device : {ENTRY_TEXT("CON"), ENTRY_TEXT("PRN"), ENTRY_TEXT("AUX"),
                             ENTRY_TEXT("NUL"), ENTRY_TEXT("CONIN$"), ENTRY_TEXT("CONOUT$")}) {
    if (EqualsUpper(base, device)) return true;
  }
  // Exactly four characters: "com1.txt" is a device by its base "com1", while "COM10" and "COM0"
  // are not.
  return base.size() == 4 && IsPortDigit(base[3]) &&
         (EqualsUpper(base.substr(0, 3), ENTRY_TEXT("COM")) ||
          EqualsUpper(base.substr(0, 3), ENTRY_TEXT("LPT")));
}

// "NAME~N" before the extension, N being one or more digits.
bool IsShortNameForm(const EntryText& segment) {
  const EntryText base = segment.substr(0, segment.find(L'.'));
  size_t digits = 0;
  while (digits < base.size() && base[base.size() - 1 - digits] >= L'0' &&
         base[base.size() - 1 - digits] <= L'9') {
    ++digits;
  }
  // "CLIPMO~1" has one digit with '~' before it. The size test comes first: it demands a character
  // before the '~' ("~1" is no alias) and keeps the index from wrapping below zero when the base
  // is all digits.
  return digits > 0 && digits + 1 < base.size() && base[base.size() - 1 - digits] == L'~';
}

bool IsUnambiguousSegment(const EntryText& segment) {
  if (segment.empty()) return true;
  for (Char c : segment) {
    if (IsReservedCharacter(c)) return false;
  }
  // back() needs a segment that is not empty, which the first line of this function ensures.
  if (segment.back() == L'.' || segment.back() == L' ') return false;
  return !IsDeviceName(segment) && !IsShortNameForm(segment);
}

}  // namespace

bool IsUnambiguousName(const EntryText& safe_name) {
  size_t start = 0;
  while (start <= safe_name.size()) {
    size_t end = safe_name.find(L'\\', start);
    if (end == EntryText::npos) end = safe_name.size();
    if (!IsUnambiguousSegment(safe_name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

EntryText SafeEntryName(const EntryText& name) {
  EntryText path = name;
  for (Char& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Removing a drive can expose a parent segment ("C:..\\x") and the reverse, so
  // repeat until nothing changes.
  for (;;) {
    // "a\..\C:..\b" needs a second pass: the first drops "a\..\" and then "C:", which leaves
    // "..\b"; the second leaves "b". Each pass can only remove characters, so the loop ends.
    EntryText next = StripLeadingRoot(DropParentSegments(StripLeadingRoot(path)));
    if (NamesTheFolderItself(next)) return EntryText();
    if (next == path) return path;
    path = next;
  }
}

}  // namespace install
