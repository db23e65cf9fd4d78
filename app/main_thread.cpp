#include "main_thread.h"

#include "build_settings.h"
#include "profile/resource_ids.h"
#include "toolkit/nbase/thread_manager.h"
#include "toolkit/skin/global_manager.h"
#include "ui/exe_page_wnd.h"
#include "ui/thread_ids.h"

void MainThread::Init() {
  nbase::ThreadManager::RegisterThread(kThreadUi);
  StartMiscThread();
  // The package holds the layouts, fonts, colours and images. The elevated
  // installer reads nothing else: skin files on disk (beside it, or in the folder
  // it was started from) are read only by builds made for skin development.
  ui::GlobalManager::AllowSkinFilesOnDisk(build_settings::kSkinFilesOnDisk);
  ui::GlobalManager::OpenSkinZip(L"ZIP", VX_RES_SKIN_ZIP, "");
  ui::GlobalManager::Startup(L"", L"themes\\default", L"lang\\zh_CN");
  ShowWizardWindow();
}

void MainThread::Cleanup() {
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
  misc_thread_->Stop();  // waits without a time limit for the current task
  misc_thread_.reset();
}
