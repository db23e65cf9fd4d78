// The run's support log: one UTF-8 line per event, each starting with the
// local time in milliseconds, written as it happens so that a killed process
// leaves everything up to its last step. A user can send it to the vendor, so
// it holds no secrets and no file contents. Logging never changes what the
// installer does: when the log cannot be opened, every Log call does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// At most this many bytes; the line that would pass it is replaced by a last
// line saying that later lines were dropped.
inline constexpr int64_t kSupportLogMaxBytes = 256 * 1024;

// Opens a new log at `path` (a name ending in ".log") for this run. The log of
// the previous run (a plain file starting with a time stamp) is kept as
// "<name>.1.log"; the one kept before goes. The log's folder is opened once and
// every file is made, moved or removed relative to that handle, through a handle
// of its own. Nothing is ever opened, moved or written through a link: anything
// else at the log's name is replaced (a link itself, not what it leads to).
// False when there is no log this run.
bool OpenSupportLog(const std::wstring& path);
// Ends logging (the program needs no call: the system closes the file).
void CloseSupportLog();

// Appends one line, printf-style in UTF-8; control characters become spaces so
// that outside text (entry names, server messages) cannot make lines of its
// own. Safe from any thread; does not format anything while no log is open.
void Log(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace sys
