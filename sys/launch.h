// Starting processes. The installer runs elevated. Failures are false; nothing
// is shown.
#pragma once

#include <string>

namespace sys {

// RunAsDesktopUser starts `program` with the desktop shell's token in
// `working_dir`, and only when that token is the installer's own user
// (otherwise nothing starts: false). See DesktopUser.
bool RunAsDesktopUser(const std::wstring& program, const std::wstring& working_dir);
bool ShellOpen(const std::wstring& file, const std::wstring& parameters);
// The child inherits no handles; quote paths inside `command_line`.
bool RunHidden(const std::wstring& command_line, const std::wstring& program,
               const std::wstring& working_dir);
bool RegisterDll(const std::wstring& dll_path);
std::wstring RegisterDllCommandLine(const std::wstring& dll_path);

}  // namespace sys
