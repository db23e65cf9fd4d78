#include "main_thread.h"

#include <algorithm>

#include "build_settings.h"
#include "install/staged_switch.h"
#include "profile/resource_ids.h"
#include "toolkit/nbase/system_library.h"
#include "toolkit/nbase/thread_manager.h"
#include "toolkit/skin/global_manager.h"
#include "ui/exe_page_wnd.h"
#include "ui/thread_ids.h"

namespace {

// How long the end of the program waits for the background threads. A confirmed
// exit has asked the install run to stop; it does so within a tenth of a second
// wherever it is. Longer means a call that does not come back (a hung system
// call), and a program the user has quit must not stay behind for it.
constexpr DWORD kMiscThreadStopMs = 400;
// The reports' wait counts from the user's last click: a report to a server that
// answers takes less, and one to a server that takes the request and never
// answers is lost. The program ends within a second of that click.
constexpr DWORD kReportWaitMs = 500;
// A switch from the staged files to the install folder is let finish: it is short,
// and one cut off leaves the folder between two versions until the next run. Counted
// from the start of the clean-up, a few milliseconds after the user's last click.
constexpr ULONGLONG kSwitchWaitMs = 850;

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
  reports_ = std::make_shared<net::ReportSender>();
  wizard_ = PrepareWizardWindow(reports_);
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
  // The install run was told to stop and the last report was handed over before
  // the loop ended: both have been at it meanwhile.
  const ULONGLONG started = GetTickCount64();
  bool stopped = StopMiscThread(kMiscThreadStopMs);
  for (ULONGLONG waited = GetTickCount64() - started;
       !stopped && install::SwitchInProgress() && waited < kSwitchWaitMs;
       waited = GetTickCount64() - started) {
    stopped = StopMiscThread(static_cast<DWORD>(std::min<ULONGLONG>(kSwitchWaitMs - waited, 20)));
  }
  const bool sent = !reports_ || reports_->Finish(kReportWaitMs);
  if (!stopped || !sent) {
    // The process ends here; a report still in flight is lost. The mutex goes
    // with the process, so the next instance may start at once; none of the
    // clean-up runs that a busy thread could deadlock or crash (static objects,
    // DLL detach handlers). What the run wrote stays as written.
    TerminateProcess(GetCurrentProcess(), 0);
  }
  misc_thread_.reset();
  reports_.reset();
  nbase::ThreadManager::UnregisterThread();
}

void MainThread::StartMiscThread() {
  misc_thread_ = std::make_unique<MiscThread>();
  // If the system refuses the thread, start-up goes on; tasks posted to it are
  // then dropped.
  misc_thread_->Start(nbase::MessageLoopType::kDefault);
}

bool MainThread::StopMiscThread(DWORD timeout_ms) {
  return !misc_thread_ || misc_thread_->Stop(timeout_ms);
}
