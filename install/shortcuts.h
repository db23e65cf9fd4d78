// Shortcuts to the installed product: desktop, start-menu folder (product and
// uninstaller) and, when the all-users desktop has a "常用软件" folder, there too.
#pragma once

#include <windows.h>
// after windows.h
#include <shobjidl.h>

#include <string>

namespace install {

// Name of the shared-desktop folder that, when it exists, gets a shortcut too.
inline constexpr wchar_t kSharedDesktopFolder[] = L"常用软件";
inline constexpr wchar_t kUninstallShortcutName[] = L"卸载";

// The shell's link object, made in process on a thread where COM is
// initialised; one object per shortcut.
class ShellLink {
 public:
  ShellLink();
  ~ShellLink();
  ShellLink(const ShellLink&) = delete;
  ShellLink& operator=(const ShellLink&) = delete;

  // Deletes an old file at `link_path`, then saves a shortcut to `target` there
  // with the target's folder (no trailing backslash) as working folder. False
  // when nothing was saved.
  bool Save(const std::wstring& target, const std::wstring& link_path);

 private:
  IShellLinkW* link_ = nullptr;
};

// Writes the shortcut file `link_path` to `target` with the target's folder (no
// trailing backslash) as working folder. An old file at `link_path` is deleted
// first, so a failed save leaves no shortcut there. False when nothing was saved.
bool CreateShellLink(const std::wstring& target, const std::wstring& link_path);

// The user's desktop and programs folders are named by values that any program
// of the user may change, so their shortcuts are written as the desktop user and
// reach only what that user could write anyway; the all-users folder is the
// machine's own and protected, and the installer writes there itself. Whether
// shortcuts go into the user's folder `folder`: not without the desktop user, not
// when it is unknown (empty), and never into the Windows folder `windows_dir` or
// below it.
bool WritesIntoUserFolder(const std::wstring& folder, const std::wstring& windows_dir,
                          bool desktop_user);

// All shortcuts of an installation in `install_dir`; each one stands alone.
void CreateShortcuts(const std::wstring& install_dir, int os_bits);

}  // namespace install
