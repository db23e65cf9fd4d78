// The product's optional shell-integration steps after installing: its
// association tool, a post-install program and DLL registrations. An empty
// entry switches its step off; nothing is waited for, and the results only
// reach the support log.
#pragma once

#include <string>

namespace install {

// File names relative to the install folder; lists are "|"-separated.
struct ShellIntegrationProfile {
  std::wstring assoc_tool;
  std::wstring menu_dll;    // handed to the association tool on 32-bit Windows
  std::wstring menu_dll64;  // ... and on 64-bit Windows
  std::wstring post_install_tool;
  std::wstring post_install_args;
  std::wstring register_dlls;    // 32-bit systems, or all when register_dlls64 is empty
  std::wstring register_dlls64;  // 64-bit systems; only together with register_dlls
  std::wstring register_dlls_any;

  // The entries of the product profile.
  static ShellIntegrationProfile FromProduct();
};

void RegisterShellIntegration(const ShellIntegrationProfile& profile,
                              const std::wstring& install_dir, int os_bits);

}  // namespace install
