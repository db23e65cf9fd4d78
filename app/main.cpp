// Process entry: one instance at a time, then the UI thread on this thread.
#include <windows.h>

#include <memory>

#include "main_thread.h"
#include "profile/product_profile.h"

namespace {

class ScopedMutex {
 public:
  explicit ScopedMutex(const wchar_t* name) : handle_(CreateMutexW(nullptr, TRUE, name)) {
    already_running_ = GetLastError() == ERROR_ALREADY_EXISTS;
  }
  ~ScopedMutex() {
    if (!handle_) return;
    if (!already_running_) ReleaseMutex(handle_);
    CloseHandle(handle_);
  }
  ScopedMutex(const ScopedMutex&) = delete;
  ScopedMutex& operator=(const ScopedMutex&) = delete;
  bool already_running() const { return already_running_; }

 private:
  HANDLE handle_;
  bool already_running_ = false;
};

// Every DLL loaded from here on comes from the system folder only, never from
// the folder the installer was started from (often a downloads folder). The
// DLLs outside Windows' KnownDLLs list are delay-loaded, so none of them is
// loaded before this runs. Looked up by name: Windows 7 has it only with
// KB2533623; without it, at least the current folder leaves the search.
void RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default == nullptr || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();
  ScopedMutex mutex(product::kMutexNameW);
  // A second instance ends at once, shows nothing and activates nobody.
  if (mutex.already_running()) return 0;
  {
    auto main_thread = std::make_unique<MainThread>();
    main_thread->RunOnCurrentThreadWithLoop(nbase::MessageLoopType::kUI);
  }
  return 0;
}
