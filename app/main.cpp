// Process entry: one instance at a time, then the UI thread on this thread.
#include <windows.h>

#include <memory>

#include "main_thread.h"
#include "profile/product_profile.h"
#include "stack_guard.h"
#include "toolkit/nbase/system_library.h"
#include "sys/folders.h"
#include "sys/support_log.h"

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

}  // namespace

// Not inlined into the entry, whose frame has no canary.
__attribute__((noinline)) static int RunInstaller() {
  ScopedMutex mutex(product::kMutexNameW);
  // A second instance ends at once, shows nothing and activates nobody.
  if (mutex.already_running()) return 0;
  {
    auto main_thread = std::make_unique<MainThread>();
    // The skin first: its font helper opens the display connection meanwhile.
    main_thread->PrepareUi();
    sys::OpenSupportLog(sys::GetTempDir() + product::kInstallNameW + L"-setup.log");
    main_thread->RunOnCurrentThreadWithLoop(nbase::MessageLoopType::kUI);
  }
  return 0;
}

// Nothing that can load a DLL runs before the search is restricted: the DLLs
// outside Windows' KnownDLLs list are delay-loaded, and the stack guard is our
// own, seeded here. The guard changes under this frame, so it has no canary.
__attribute__((no_stack_protector)) int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const bool search_restricted = nbase::RestrictDllSearchToSystemFolder();
  SeedStackGuard(search_restricted);
  return RunInstaller();
}
