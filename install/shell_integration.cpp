/*
 * Runs a product's shell steps from a profile of file names. FromProduct fills the profile from
 * the product constants; RegisterShellIntegration then takes the association tool, the
 * post-install program and the DLL lists in that order, and a failed step does not keep the next
 * from running. File names are appended to install_dir as they are, so it must end in a backslash.
 */
#include "shell_integration.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "profile/product_profile.h"
#include "sys/launch.h"
#include "sys/split.h"
#include "sys/support_log.h"
#include "sys/text.h"

namespace install {
namespace {

void LogStep(const char* step, const std::wstring& file, bool done) {
  sys::Log("shell integration, %s %s: %s", step, sys::WideToUtf8(file).c_str(),
           done ? "started" : "failed");
}

void RegisterDllList(const std::wstring& list, const std::wstring& install_dir) {
  for (const std::wstring& dll : sys::SplitList(list, L"|")) {
    LogStep("register", dll, sys::RegisterDll(install_dir + dll));
  }
}

void RunAssocTool(const ShellIntegrationProfile& profile, const std::wstring& install_dir,
                  int os_bits) {
  const std::wstring tool = install_dir + profile.assoc_tool;
  // A missing tool ends the menu registration too, with a single failed line in the log.
  if (GetFileAttributesW(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
    LogStep("association tool", profile.assoc_tool, false);
    return;
  }
  const HINSTANCE related =
      ShellExecuteW(nullptr, L"open", tool.c_str(), L"relatefile", nullptr, SW_HIDE);
  // ShellExecuteW returns a number typed as HINSTANCE: above 32 the launch worked, otherwise it is
  // an error code.
  LogStep("association tool", profile.assoc_tool,
          reinterpret_cast<INT_PTR>(related) > 32);
  // Any os_bits other than 32 counts as 64-bit.
  const std::wstring& menu_dll = os_bits == 32 ? profile.menu_dll : profile.menu_dll64;
  // Quoted: a folder with spaces must reach the tool as one path.
  LogStep("menu registration", menu_dll,
          sys::ShellOpen(tool, L"regdll=\"" + install_dir + menu_dll + L"\""));
}

}  // namespace

ShellIntegrationProfile ShellIntegrationProfile::FromProduct() {
  ShellIntegrationProfile profile;
  profile.assoc_tool = product::kAssocToolW;
  profile.menu_dll = product::kMenuDllW;
  profile.menu_dll64 = product::kMenuDll64W;
  profile.post_install_tool = product::kPostInstallToolW;
  profile.post_install_args = product::kPostInstallArgsW;
  profile.register_dlls = product::kRegisterDllsW;
  profile.register_dlls64 = product::kRegisterDlls64W;
  profile.register_dlls_any = product::kRegisterDllsAnyW;
  return profile;
}

void RegisterShellIntegration(const ShellIntegrationProfile& profile,
                              const std::wstring& install_dir, int os_bits) {
  if (!profile.assoc_tool.empty()) RunAssocTool(profile, install_dir, os_bits);
  if (!profile.post_install_tool.empty()) {
    LogStep("post-install tool", profile.post_install_tool,
            sys::ShellOpen(install_dir + profile.post_install_tool, profile.post_install_args));
  }
  if (!profile.register_dlls.empty()) {
    const bool use_64 = !profile.register_dlls64.empty() && os_bits != 32;
    RegisterDllList(use_64 ? profile.register_dlls64 : profile.register_dlls, install_dir);
  }
  if (!profile.register_dlls_any.empty()) RegisterDllList(profile.register_dlls_any, install_dir);
}

}  // namespace install
