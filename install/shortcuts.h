// Shortcuts to the installed product: desktop, start-menu folder (product and
// uninstaller) and, when the all-users desktop has a "常用软件" folder, there too.
#pragma once

#include <string>

namespace install {

// Name of the shared-desktop folder that, when it exists, gets a shortcut too.
inline constexpr wchar_t kSharedDesktopFolder[] = L"常用软件";
inline constexpr wchar_t kUninstallShortcutName[] = L"卸载";

// Writes the shortcut file `link_path` to `target` with the target's folder (no
// trailing backslash) as working folder. An old file at `link_path` is deleted
// first, so a failed save leaves no shortcut there. False when nothing was saved.
bool CreateShellLink(const std::wstring& target, const std::wstring& link_path);

// All shortcuts of an installation in `install_dir`; each one stands alone.
void CreateShortcuts(const std::wstring& install_dir, int os_bits);

}  // namespace install
