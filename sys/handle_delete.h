#pragma once

#include <windows.h>

namespace sys {

// Marks the file or empty folder behind `handle` (opened with DELETE) for
// deletion when its last handle closes, without its name being looked up again
// (so a link that took the name meanwhile is not followed). False when the
// system refuses (a folder that is not empty, a file in use, a read-only file).
bool MarkForDeletion(HANDLE handle);

// The same for a read-only file, whose attributes stay as they are (Windows 10
// 1809 and later; false where the system does not offer it).
bool MarkForDeletionKeepingAttributes(HANDLE handle);

// Whether the file behind `handle` has names besides this one (hard links):
// its attributes are theirs too. True when that cannot be read.
bool HasOtherNames(HANDLE handle);

}  // namespace sys
