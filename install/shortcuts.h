// Shortcuts to the installed product: desktop, start-menu folder (product and
// uninstaller) and, when the all-users desktop has a "常用软件" folder, there too.
#pragma once

#include <string>
#include <vector>

namespace install {

// Name of the shared-desktop folder that, when it exists, gets a shortcut too.
inline constexpr wchar_t kSharedDesktopFolder[] = L"常用软件";
inline constexpr wchar_t kUninstallShortcutName[] = L"卸载";

// Writes the shortcut file `link_path` to `target` with the target's folder (no
// trailing backslash) as working folder. An old file at `link_path` is deleted
// first, so a failed save leaves no shortcut there. False when nothing was saved.
bool CreateShellLink(const std::wstring& target, const std::wstring& link_path);

// The user's desktop and programs folders are named by values that any program
// of the user may change, so their shortcuts are written as the desktop user:
// they reach only what that user could write anyway. The all-users folder is the
// machine's own and protected, so the installer writes there itself.
enum class WriteAs { kDesktopUser, kInstaller };

struct ShortcutWrite {
  std::wstring target;
  std::wstring link_path;
  std::wstring base;  // the shell folder below which nothing may cross a link
  WriteAs as;
};

struct ShortcutFolders {
  std::wstring desktop;   // empty: not found
  std::wstring programs;  // empty: not found
  std::wstring shared;    // the existing "常用软件" folder; empty: none
  std::wstring windows;   // the system's Windows folder
  bool desktop_user = false;  // the desktop user's token was found
};

// Which shortcuts are written, where and as whom. Without the desktop user the
// user's folders get none; a user folder inside the Windows folder gets none.
std::vector<ShortcutWrite> PlanShortcuts(const std::wstring& install_dir, int os_bits,
                                         const ShortcutFolders& folders);

// All shortcuts of an installation in `install_dir`; each one stands alone.
void CreateShortcuts(const std::wstring& install_dir, int os_bits);

}  // namespace install
