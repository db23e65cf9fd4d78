#pragma once

#include <windows.h>

namespace sys {

// Marks the file or empty folder behind `handle` (opened with DELETE) for
// deletion when its last handle closes, without its name being looked up again
// (so a link that took the name meanwhile is not followed). False when the
// system refuses (a folder that is not empty, a file in use).
bool MarkForDeletion(HANDLE handle);

}  // namespace sys
