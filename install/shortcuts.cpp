#include "shortcuts.h"

#include <windows.h>
// after windows.h
#include <shlobj.h>

#include <cwchar>

#include "link_guard.h"
#include "main_exe.h"
#include "profile/product_profile.h"
#include "sys/com_scope.h"
#include "sys/desktop_user.h"
#include "sys/folders.h"
#include "sys/support_log.h"
#include "sys/text.h"

namespace install {
namespace {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (ptr_) ptr_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  void** out() { return reinterpret_cast<void**>(&ptr_); }

 private:
  T* ptr_ = nullptr;
};

std::wstring SharedDesktopDir() {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE)) return {};
  return path;
}

std::wstring WindowsDir() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

// The folder without "..", "/" or a relative start to hide where it is.
std::wstring FullFolder(const std::wstring& folder) {
  wchar_t full[MAX_PATH] = {};
  const DWORD n = folder.empty() ? 0 : GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::wstring(full, n) : folder;
}

}  // namespace

ShellLink::ShellLink() {
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link_)))) {
    link_ = nullptr;
  }
}

ShellLink::~ShellLink() {
  if (link_) link_->Release();
}

bool ShellLink::Save(const std::wstring& target, const std::wstring& link_path) {
  DeleteFileW(link_path.c_str());
  if (!link_) return false;
  const size_t cut = target.find_last_of(L'\\');
  const std::wstring working_dir =
      cut == std::wstring::npos ? std::wstring() : target.substr(0, cut);
  link_->SetPath(target.c_str());
  link_->SetWorkingDirectory(working_dir.c_str());
  ComPtr<IPersistFile> file;
  if (FAILED(link_->QueryInterface(IID_IPersistFile, file.out()))) return false;
  return SUCCEEDED(file->Save(link_path.c_str(), TRUE));
}

bool CreateShellLink(const std::wstring& target, const std::wstring& link_path) {
  const sys::ComScope com(sys::ComScope::Ole::kWith);
  ShellLink link;
  return link.Save(target, link_path);
}

bool WritesIntoUserFolder(const std::wstring& folder, const std::wstring& windows_dir,
                          bool desktop_user) {
  if (!desktop_user || folder.empty()) return false;
  const size_t n = windows_dir.size();
  const bool in_windows = n > 0 && folder.size() >= n &&
                          (folder.size() == n || folder[n] == L'\\') &&
                          _wcsnicmp(folder.c_str(), windows_dir.c_str(), n) == 0;
  return !in_windows;
}

void CreateShortcuts(const std::wstring& install_dir, int os_bits) {
  const std::wstring main_exe = MainExePath(install_dir, os_bits);
  const std::wstring name = product::kDisplayNameW;
  const sys::DesktopUser user = sys::DesktopUser::FromShell();
  const std::wstring windows_dir = WindowsDir();
  // A folder that cannot be found means no shortcut there (never one at a drive root).
  const std::wstring desktop = FullFolder(sys::GetDesktopDir());
  const std::wstring programs = FullFolder(sys::GetProgramsDir());

  const sys::ComScope com(sys::ComScope::Ole::kWith);
  // Nothing below a shell folder is created or replaced through a link.
  const auto link_in = [](ShellLink& link, const std::wstring& base, const std::wstring& target,
                          const std::wstring& link_path) {
    const bool crosses = CrossesLink(base, link_path);
    const bool created = !crosses && link.Save(target, link_path);
    sys::Log("shortcut %s: %s", sys::WideToUtf8(link_path).c_str(),
             created ? "created" : crosses ? "not created, its path crosses a link" : "failed");
  };
  // The link objects are made here, as the installer: made while acting as the
  // desktop user, the user's own COM registrations would decide what code
  // runs inside this elevated process.
  ShellLink shared_link, desktop_link, programs_link, uninstall_link;
  // The all-users folder, as the installer.
  const std::wstring shared = SharedDesktopDir();
  const std::wstring shared_folder = shared + L"\\" + kSharedDesktopFolder;
  if (!shared.empty() && sys::IsFolder(shared_folder)) {
    link_in(shared_link, shared, main_exe, shared_folder + L"\\" + name + L".lnk");
  }
  // The user's folders, as the desktop user: around the folder made, the delete
  // and the save.
  if (WritesIntoUserFolder(desktop, windows_dir, user.found())) {
    const sys::ActAsDesktopUser acting(user);
    if (acting.active()) {
      link_in(desktop_link, desktop, main_exe, desktop + L"\\" + name + L".lnk");
    }
  }
  if (WritesIntoUserFolder(programs, windows_dir, user.found())) {
    const sys::ActAsDesktopUser acting(user);
    const std::wstring folder = programs + L"\\" + name;
    if (acting.active() && !CrossesLink(programs, folder)) {
      sys::CreateDirTree(folder);
      link_in(programs_link, programs, main_exe, folder + L"\\" + name + L".lnk");
      link_in(uninstall_link, programs, install_dir + L"uninst.exe",
              folder + L"\\" + kUninstallShortcutName + L".lnk");
    }
  }
}

}  // namespace install
