#pragma once

#include <windows.h>

namespace sys {

// Marks the file or empty folder behind `handle` for deletion when its last
// handle closes, without its name being looked up again (so a link that took
// the name meanwhile is not followed). False where the system lacks the call
// (XP) or refuses it; the caller then falls back to its name.
bool MarkForDeletion(HANDLE handle);

}  // namespace sys
