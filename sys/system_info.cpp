/*
 * Turns what Windows reports about the machine, a file or the clock into the codes and texts the
 * installer uses. Several answers are split in two: one function asks the system, and a partner
 * ending in "For" maps plain numbers, so the rule can be run with any values. The OS class passes
 * through a chain: reported version, cap at 6.2, version code, class name. No state is kept
 * between calls; the file version, time and GUID texts are empty on failure.
 */
#include "system_info.h"

#include <windows.h>
#include <objbase.h>

#include <vector>

#include "text.h"

namespace sys {

int OsVersionCodeFor(unsigned major, unsigned minor) {
  if (major == 5) {
    switch (minor) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 3;
      default: return 4;
    }
  }
  if (major == 6) {
    switch (minor) {
      case 0: return 2;
      case 2: return 5;
      // Covers 6.1, and also 6.3 if passed in uncapped. Callers must cap the version first, or
      // 10.0 ends up as 4 instead of 5.
      default: return 4;
    }
  }
  return 4;
}

OsVersion GetReportedOsVersion() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&info);  // a failure leaves 0.0
#pragma GCC diagnostic pop
  return ReportedAsWithoutManifest({info.dwMajorVersion, info.dwMinorVersion});
}

OsVersion ReportedAsWithoutManifest(OsVersion real) {
  // 6.3 and 10.0 both become 6.2, which OsVersionCodeFor maps to 5. A version that is already
  // capped passes unchanged.
  if (real.major > 6 || (real.major == 6 && real.minor > 2)) return {6, 2};
  return real;
}

int GetOsVersionCode() {
  const OsVersion version = GetReportedOsVersion();
  return OsVersionCodeFor(version.major, version.minor);
}

std::string OsClassFor(int version_code, unsigned build) {
  if (version_code == 4) return "win7";
  // The low 16 bits hold the build: 0xF00055F0 gives 0x55F0 = 22000, "win11". An unknown build of
  // 0 gives "win10".
  if (version_code == 5) return (build & 0xFFFF) >= 22000 ? "win11" : "win10";
  return "winXP";
}

std::string GetOsClass() {
  const int code = GetOsVersionCode();
  unsigned build = 0;
  // The build only separates "win10" from "win11", so the other codes skip the lookup. It comes
  // from ntdll because the capped 6.2 no longer tells the two apart.
  if (code == 5) {
    if (HMODULE ntdll = LoadLibraryW(L"ntdll.dll")) {
      using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
      auto fn = reinterpret_cast<RtlGetNtVersionNumbersFn>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
      if (fn) {
        DWORD major = 0, minor = 0, full_build = 0;
        fn(&major, &minor, &full_build);
        build = full_build & 0xFFFF;
      }
      FreeLibrary(ntdll);
    }
  }
  return OsClassFor(code, build);
}

int OsBitsFor(unsigned processor_architecture) {
  return processor_architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                 processor_architecture == PROCESSOR_ARCHITECTURE_IA64
             ? 64
             : 32;
}

int GetOsBits() {
  SYSTEM_INFO info = {};
  // The native call reports the real processor even to a 32-bit process on 64-bit Windows, where
  // GetSystemInfo would describe the emulated one.
  GetNativeSystemInfo(&info);
  return OsBitsFor(info.wProcessorArchitecture);
}

std::string FileVersionOf(const std::wstring& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // On success the pointer leads into the block, which must therefore outlive its use below.
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len) || !fixed)
    return {};
  return FormatA("%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
}

std::string GetOwnFileVersion() {
  wchar_t path[MAX_PATH] = {};
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return {};
  return FileVersionOf(path);
}

std::string FormatLocalTimeFor(int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
  return FormatA("%d-%02d-%02d %02d:%02d:%02d %03d", year, month, day, hour, minute, second,
                 millisecond);
}

std::string FormatLocalTime() {
  FILETIME now = {};
  using PreciseFn = void(WINAPI*)(FILETIME*);
  // Looked up at run time because systems before Windows 8 lack this export; linking to it
  // directly would keep the program from starting there.
  auto precise = reinterpret_cast<PreciseFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "GetSystemTimePreciseAsFileTime")));
  if (precise) {
    precise(&now);
  } else {
    GetSystemTimeAsFileTime(&now);
  }
  // Whole milliseconds of UTC, then the calendar in local time.
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // Ticks are 100 ns long, so 10000 make one millisecond; the remainder is cut off, not rounded.
  ticks.QuadPart -= ticks.QuadPart % 10000;
  FILETIME utc = {ticks.LowPart, ticks.HighPart};
  FILETIME local = {};
  SYSTEMTIME st = {};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  return FormatLocalTimeFor(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                            st.wMilliseconds);
}

std::string FormatGuid(unsigned long data1, unsigned short data2, unsigned short data3,
                       const unsigned char (&d)[8]) {
  // The third group alone uses a lower-case format: 0x4ABC prints as "4abc". Texts compared with
  // these must allow for that.
  return FormatA("{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, d[0],
                 d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

std::string NewGuidText() {
  const HRESULT init = CoInitialize(nullptr);
  std::string text;
  GUID guid = {};
  if (SUCCEEDED(CoCreateGuid(&guid))) {
    unsigned char data4[8];
    for (int i = 0; i < 8; ++i) data4[i] = guid.Data4[i];
    text = FormatGuid(guid.Data1, guid.Data2, guid.Data3, data4);
  }
  // Each successful CoInitialize, including S_FALSE for a thread already set up, needs one
  // CoUninitialize. A failed one must not be balanced, or it would undo someone else's.
  if (SUCCEEDED(init)) CoUninitialize();
  return text;
}

}  // namespace sys
