#include "main_thread.h"

#include "build_settings.h"
#include "profile/resource_ids.h"
#include "toolkit/nbase/system_library.h"
#include "toolkit/nbase/thread_manager.h"
#include "toolkit/skin/global_manager.h"
#include "ui/exe_page_wnd.h"
#include "ui/thread_ids.h"

namespace {

// A confirmed exit has asked the install run to stop; it does so within a tenth
// of a second wherever it is. Longer means a call that does not come back (a
// hung system call, a report to a server that does not answer), and a program
// the user has quit must not stay behind for it.
constexpr DWORD kMiscThreadStopMs = 400;

}  // namespace

MainThread::MainThread() : FrameworkThread("MainThread") {}

MainThread::~MainThread() = default;

void MainThread::PrepareUi() {
  // The package holds the layouts, fonts, colours and images. The elevated
  // installer reads nothing else: skin files on disk (beside it, or in the folder
  // it was started from) are read only by builds made for skin development.
  ui::GlobalManager::AllowSkinFilesOnDisk(build_settings::kSkinFilesOnDisk);
  ui::GlobalManager::OpenSkinZip(L"ZIP", VX_RES_SKIN_ZIP, "");
  ui::GlobalManager::Startup(L"", L"themes\\default", L"lang\\zh_CN");
  wizard_ = PrepareWizardWindow();
}

void MainThread::Init() {
  nbase::ThreadManager::RegisterThread(kThreadUi);
  ShowWizardWindow(std::move(wizard_));
  // Wine resolves the imports of its own crypt32, which the TLS stack loads,
  // through the default search path: the installer's folder first. bcrypt.dll,
  // loaded here from the system folder before the first report (a second after
  // the window shows) or download, is then found already loaded.
  nbase::LoadSystemLibrary(L"bcrypt.dll");
  // Nothing is posted to it before the user starts the install.
  StartMiscThread();
}

void MainThread::Cleanup() {
  wizard_.reset();
  ui::GlobalManager::Shutdown();
  StopMiscThread();
  nbase::ThreadManager::UnregisterThread();
}

void MainThread::StartMiscThread() {
  misc_thread_ = std::make_unique<MiscThread>();
  // If the system refuses the thread, start-up goes on; tasks posted to it are
  // then dropped.
  misc_thread_->Start(nbase::MessageLoopType::kDefault);
}

void MainThread::StopMiscThread() {
  if (!misc_thread_) return;
  if (!misc_thread_->Stop(kMiscThreadStopMs)) {
    // The process ends here. The mutex goes with it, so the next instance may start
    // at once; none of the clean-up runs that the busy thread could deadlock or
    // crash (static objects, DLL detach handlers). What it wrote stays as written.
    TerminateProcess(GetCurrentProcess(), 0);
  }
  misc_thread_.reset();
}
