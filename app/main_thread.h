// The UI thread, run on the process's own main thread: starts the misc
// thread, the skin and the wizard window; at the end shuts them down again.
#pragma once

#include <memory>

#include "misc_thread.h"
#include "toolkit/nbase/framework_thread.h"

class MainThread : public nbase::FrameworkThread {
 public:
  MainThread() : FrameworkThread("MainThread") {}

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  void StartMiscThread();
  void StopMiscThread();

  std::unique_ptr<MiscThread> misc_thread_;
};
