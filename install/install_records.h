// What an installation leaves behind besides the files: the uninstall entry and
// the machine identifier in the current user's registry, and main.ini in the
// install folder. Failures are silent: a value that cannot be written is missing.
#pragma once

#include <string>

#include "net/report.h"

namespace install {

inline constexpr char kMakerKey[] = "Software\\ZELQRN";
inline constexpr char kMachineIdValue[] = "mn";

// HKCU\<uninstall root><install name>: DisplayName, UninstallString (the
// uninstaller's path in double quotes), DisplayIcon, DisplayVersion, Publisher,
// written through the Unicode calls.
void WriteUninstallEntry(const std::wstring& install_dir, int os_bits);

// <install_dir>main.ini, sections "info" and "uinfo", with the bytes the
// system's profile writer would leave; keys this installer does not write are
// kept. Written once, through a handle checked to lie inside the install
// folder; nothing is written when a link or a second hard link stands in the way.
void WriteInstallRecord(const std::wstring& install_dir, const net::ReportContext& report,
                        const std::string& machine_id);

// The machine identifier stored under the maker's key, or a new one (stored
// there) when the key holds none.
std::string LoadMachineId();

}  // namespace install
