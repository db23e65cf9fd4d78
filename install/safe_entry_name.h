// Turns an archive entry's name into a path relative to the install folder that
// cannot leave it.
#pragma once

#include <string>

namespace install {

// 16-bit text as on Windows; the native fuzzing build, where wchar_t has 32
// bits, uses char16_t.
#ifdef _WIN32
using EntryText = std::wstring;
#define ENTRY_TEXT(literal) L##literal
#else
using EntryText = std::u16string;
#define ENTRY_TEXT(literal) u##literal
#endif

// Slashes become backslashes; every ".." segment is dropped together with everything
// before it (a segment of dots and spaces only, with two dots or more, counts as one:
// Windows trims trailing dots and spaces); then leading drives ("C:") and leading
// separators are removed. A trailing separator (a folder entry) is kept. A name
// left naming the install folder itself ("..", "/", "C:", ".\") becomes empty.
EntryText SafeEntryName(const EntryText& name);

// False when Windows could read a segment of the (safe) name as something else
// than the file it names: a segment holding ':' (a data stream), a control
// character or one of <>"|?*; a device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$), also with an extension; a segment ending in a dot
// or a space; or one shaped like a short-name alias ("CLIPMO~1.EXE"), which can
// name another file in the folder. Empty segments (a folder entry's trailing
// separator) are fine.
bool IsUnambiguousName(const EntryText& safe_name);

}  // namespace install
