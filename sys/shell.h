// Shell folders, files, process launching and the installer's file-name
// fields. Failures are an empty string, -1 or false; nothing is shown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// Folders. Those marked "\" end with a backslash.
std::wstring GetTempDir();                        // "\" (as the system reports it)
std::wstring GetDesktopDir();                     // Shell Folders "Desktop", else the known folder
std::wstring GetProgramsDir();                    // Shell Folders "Programs", else the start menu
std::wstring GetKnownFolder(const GUID& folder_id);
std::wstring GetLocalAppDataDir();                // "\" (created when missing)
std::wstring GetModuleDir();                      // "\": folder of the running executable
std::wstring GetModuleName();                     // the executable's file name
std::wstring DirOfPath(const std::wstring& path);   // up to the last separator
std::wstring NameOfPath(const std::wstring& path);  // after the last separator

// Files.
int64_t QueryFileSize(const std::wstring& path);  // -1 when nothing is found
bool CreateDirTree(const std::wstring& path);     // true when the folder exists afterwards

// Processes. The installer runs elevated: RunAsDesktopUser starts `program`
// with the desktop shell's token in `working_dir`, and only when that token is
// the installer's own user and not elevated (otherwise nothing starts: false).
// RunHidden's child inherits no handles; quote paths inside `command_line`.
bool RunAsDesktopUser(const std::wstring& program, const std::wstring& working_dir);
bool ShellOpen(const std::wstring& file, const std::wstring& parameters);
bool RunHidden(const std::wstring& command_line, const std::wstring& program,
               const std::wstring& working_dir);
bool RegisterDll(const std::wstring& dll_path);
std::wstring RegisterDllCommandLine(const std::wstring& dll_path);

// Text splitting.
std::vector<std::wstring> SplitList(const std::wstring& text, const std::wstring& separators);
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);
// Field `index` (1 = pos, 2 = bdvid) of a lower-cased, "_"-separated file
// name without extension, or "empty".
std::string GetNameField(const std::string& file_name, int index);

}  // namespace sys
