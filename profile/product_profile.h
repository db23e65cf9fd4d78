// The product this installer installs. Read-only for the life of the process;
// an empty optional entry switches the step that uses it off. Constants with a
// wide form carry the suffix W; narrow texts with Chinese characters would be
// stored in code page 936.
#pragma once

#include "build_settings.h"

namespace product {

inline constexpr char kAppId[] = "clipmorph";
inline constexpr wchar_t kAppIdW[] = L"clipmorph";
inline constexpr wchar_t kMutexNameW[] = L"ZelClipM_Mutex";
inline constexpr wchar_t kDisplayNameW[] = L"Vexaro";
inline constexpr char kDisplayName[] = "Vexaro";
inline constexpr wchar_t kInstallNameW[] = L"ZelClipmorph";
inline constexpr wchar_t kRequiredSpaceW[] = L"134MB";
inline constexpr const char* kPackageUrl = build_settings::kPackageUrl;
inline constexpr wchar_t kMainExeW[] = L"Clipmorph.exe";
inline constexpr char kMainExe[] = "Clipmorph.exe";
inline constexpr wchar_t kMainExe64W[] = L"";
inline constexpr char kMainExe64[] = "";
inline constexpr wchar_t kAssocToolW[] = L"";
inline constexpr wchar_t kMenuDllW[] = L"zelclipmorphmenu.dll";
inline constexpr wchar_t kMenuDll64W[] = L"zelclipmorphmenu64.dll";
inline constexpr wchar_t kRegisterDllsW[] = L"";
inline constexpr wchar_t kRegisterDlls64W[] = L"";
inline constexpr wchar_t kRegisterDllsAnyW[] = L"";
inline constexpr wchar_t kPostInstallToolW[] = L"";
inline constexpr wchar_t kPostInstallArgsW[] = L"";
inline constexpr char kUninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char kVersion[] = "2024.102.1708.20";
inline constexpr char kPublisher[] = "Quillmere";

}  // namespace product
