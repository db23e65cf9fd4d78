// The background thread ("Global Misc Thread", identifier 1): runs the tasks
// posted to it one after another, which in this program is the install run.
#pragma once

#include "toolkit/nbase/framework_thread.h"

class MiscThread : public nbase::FrameworkThread {
 public:
  MiscThread() : FrameworkThread("Global Misc Thread") {}
  ~MiscThread() override { Stop(); }

 protected:
  void Init() override;
  void Cleanup() override;
};
