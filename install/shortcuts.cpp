#include "shortcuts.h"

#include <windows.h>
// after windows.h
#include <shlobj.h>

#include <cwctype>

#include "link_guard.h"
#include "main_exe.h"
#include "profile/product_profile.h"
#include "sys/com_scope.h"
#include "sys/desktop_user.h"
#include "sys/folders.h"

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

// The folder as the file system names it: no "..", "/" or short names to hide
// where it is. Unchanged when it cannot be resolved.
std::wstring ResolvedFolder(const std::wstring& folder) {
  if (folder.empty()) return folder;
  wchar_t full[MAX_PATH] = {};
  const DWORD n = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return folder;
  wchar_t long_path[MAX_PATH] = {};
  const DWORD m = GetLongPathNameW(full, long_path, MAX_PATH);
  return m > 0 && m < MAX_PATH ? std::wstring(long_path, m) : std::wstring(full, n);
}

bool SameLetters(wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); }

// `folder` is `windows` or lies below it.
bool IsInside(const std::wstring& folder, const std::wstring& windows) {
  if (windows.empty() || folder.size() < windows.size()) return false;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (!SameLetters(folder[i], windows[i])) return false;
  }
  return folder.size() == windows.size() || folder[windows.size()] == L'\\' ||
         windows.back() == L'\\';
}

}  // namespace

bool CreateShellLink(const std::wstring& target, const std::wstring& link_path) {
  DeleteFileW(link_path.c_str());
  const sys::ComScope com(sys::ComScope::Ole::kWith);
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.out()))) {
    return false;
  }
  const size_t cut = target.find_last_of(L'\\');
  const std::wstring working_dir =
      cut == std::wstring::npos ? std::wstring() : target.substr(0, cut);
  link->SetPath(target.c_str());
  link->SetWorkingDirectory(working_dir.c_str());
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return false;
  return SUCCEEDED(file->Save(link_path.c_str(), TRUE));
}

std::vector<ShortcutWrite> PlanShortcuts(const std::wstring& install_dir, int os_bits,
                                         const ShortcutFolders& folders) {
  const std::wstring main_exe = MainExePath(install_dir, os_bits);
  const std::wstring name = product::kDisplayNameW;
  const auto user_folder = [&folders](const std::wstring& folder) {
    return folders.desktop_user && !folder.empty() && !IsInside(folder, folders.windows);
  };
  std::vector<ShortcutWrite> writes;
  if (!folders.shared.empty()) {
    writes.push_back({main_exe, folders.shared + L"\\" + name + L".lnk",
                      folders.shared.substr(0, folders.shared.find_last_of(L'\\')),
                      WriteAs::kInstaller});
  }
  if (user_folder(folders.desktop)) {
    writes.push_back(
        {main_exe, folders.desktop + L"\\" + name + L".lnk", folders.desktop, WriteAs::kDesktopUser});
  }
  if (user_folder(folders.programs)) {
    const std::wstring folder = folders.programs + L"\\" + name + L"\\";
    writes.push_back({main_exe, folder + name + L".lnk", folders.programs, WriteAs::kDesktopUser});
    writes.push_back({install_dir + L"uninst.exe", folder + kUninstallShortcutName + L".lnk",
                      folders.programs, WriteAs::kDesktopUser});
  }
  return writes;
}

void CreateShortcuts(const std::wstring& install_dir, int os_bits) {
  const sys::DesktopUser user = sys::DesktopUser::FromShell();
  ShortcutFolders folders;
  folders.desktop = ResolvedFolder(sys::GetDesktopDir());
  folders.programs = ResolvedFolder(sys::GetProgramsDir());
  folders.windows = ResolvedFolder(WindowsDir());
  folders.desktop_user = user.found();
  const std::wstring shared = SharedDesktopDir();
  if (!shared.empty() && sys::IsFolder(shared + L"\\" + kSharedDesktopFolder)) {
    folders.shared = shared + L"\\" + kSharedDesktopFolder;
  }
  const sys::DesktopUser installer;  // not found: no impersonation
  for (const ShortcutWrite& write : PlanShortcuts(install_dir, os_bits, folders)) {
    const bool as_desktop_user = write.as == WriteAs::kDesktopUser;
    // Around the delete and the save, and the folder made for them.
    const sys::ActAsDesktopUser acting(as_desktop_user ? user : installer);
    if (as_desktop_user && !acting.active()) continue;
    // Nothing below the shell folder is created or replaced through a link.
    const std::wstring folder = sys::DirOfPath(write.link_path);
    if (folder.size() > write.base.size() + 1 && !CrossesLink(write.base, folder)) {
      sys::CreateDirTree(folder.substr(0, folder.size() - 1));
    }
    if (!CrossesLink(write.base, write.link_path)) CreateShellLink(write.target, write.link_path);
  }
}

}  // namespace install
