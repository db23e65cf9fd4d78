// The UI thread, run on the process's own main thread: starts the misc
// thread, the skin and the wizard window; at the end shuts them down again.
#pragma once

#include <memory>

#include "misc_thread.h"
#include "net/report_sender.h"
#include "toolkit/nbase/framework_thread.h"

class ExePageWnd;

class MainThread : public nbase::FrameworkThread {
 public:
  MainThread();
  ~MainThread() override;

  // Opens the skin and prepares the wizard before the message loop exists:
  // the first window of a process takes a while to create (the display
  // connection), and the fonts and images load meanwhile on helper threads.
  void PrepareUi();

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  void StartMiscThread();
  // False when the thread is still busy after `timeout_ms`.
  bool StopMiscThread(DWORD timeout_ms);

  std::unique_ptr<MiscThread> misc_thread_;
  std::shared_ptr<net::ReportSender> reports_;
  std::unique_ptr<ExePageWnd> wizard_;
};
