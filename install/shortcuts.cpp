#include "shortcuts.h"

#include <windows.h>
// after windows.h
#include <shlobj.h>

#include "link_guard.h"
#include "main_exe.h"
#include "profile/product_profile.h"
#include "sys/com_scope.h"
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

void CreateShortcuts(const std::wstring& install_dir, int os_bits) {
  const std::wstring main_exe = MainExePath(install_dir, os_bits);
  const std::wstring uninstaller = install_dir + L"uninst.exe";
  const std::wstring name = product::kDisplayNameW;
  // A folder that cannot be found means no shortcut there (never one at a drive root).
  const std::wstring desktop = sys::GetDesktopDir();
  const std::wstring programs = sys::GetProgramsDir();
  // Nothing below the shell folder is created or replaced through a link.
  const auto link_in = [](const std::wstring& base, const std::wstring& target,
                          const std::wstring& link_path) {
    const bool crosses = CrossesLink(base, link_path);
    const bool created = !crosses && CreateShellLink(target, link_path);
    sys::Log("shortcut %s: %s", sys::WideToUtf8(link_path).c_str(),
             created ? "created" : crosses ? "not created, its path crosses a link" : "failed");
  };

  const std::wstring program_folder = programs + L"\\" + name;
  if (!programs.empty() && !CrossesLink(programs, program_folder)) {
    sys::CreateDirTree(program_folder);
  }
  const std::wstring shared = SharedDesktopDir();
  if (!shared.empty()) {
    const std::wstring shared_folder = shared + L"\\" + kSharedDesktopFolder;
    if (sys::IsFolder(shared_folder)) link_in(shared, main_exe, shared_folder + L"\\" + name + L".lnk");
  }
  if (!desktop.empty()) link_in(desktop, main_exe, desktop + L"\\" + name + L".lnk");
  if (!programs.empty()) {
    link_in(programs, main_exe, program_folder + L"\\" + name + L".lnk");
    link_in(programs, uninstaller, program_folder + L"\\" + kUninstallShortcutName + L".lnk");
  }
}

}  // namespace install
