// Facts about the machine and the standard texts the installer stores and sends.
#pragma once

#include <string>

namespace sys {

// The version numbers as GetVersionExW reports them to a program whose
// manifest names no supported systems: Windows 8.1 and later say 6.2. The
// installer's manifest names them (so Windows treats it as a program of today),
// but the classes it reports were defined by what such a program is told.
struct OsVersion {
  unsigned long major = 0;
  unsigned long minor = 0;
};
OsVersion GetReportedOsVersion();
OsVersion ReportedAsWithoutManifest(OsVersion real);

// 0 Windows 2000, 1 XP, 2 Vista, 3 XP x64/Server 2003, 4 Windows 7 and
// anything unrecognised, 5 Windows 8 and later (as they report themselves to
// a program without a supported-OS manifest section: 6.2).
int GetOsVersionCode();
int OsVersionCodeFor(unsigned major, unsigned minor);
// "winXP", "win7", "win10" or "win11" (build 22000 or later).
std::string GetOsClass();
std::string OsClassFor(int version_code, unsigned build);
// 64 on x64 (9) and Itanium (6), else 32 (ARM64 included).
int GetOsBits();
int OsBitsFor(unsigned processor_architecture);
// "%d.%d.%d.%d" of the running executable's file version, or empty.
std::string GetOwnFileVersion();
std::string FileVersionOf(const std::wstring& path);
// "2025-06-20 08:57:30 007": local time with milliseconds.
std::string FormatLocalTime();
std::string FormatLocalTimeFor(int year, int month, int day, int hour, int minute, int second,
                               int millisecond);
// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}" (third group lower case), or empty.
std::string NewGuidText();
std::string FormatGuid(unsigned long data1, unsigned short data2, unsigned short data3,
                       const unsigned char (&data4)[8]);

}  // namespace sys
