// Running framework threads registered under small integer identifiers, so
// that any thread can post work to "the UI thread" or "the misc thread".
#pragma once

#include "toolkit/nbase/framework_thread.h"

namespace nbase {

class ThreadManager {
 public:
  // Registers the framework thread running on the caller under `identifier`.
  static bool RegisterThread(int identifier);
  // Removes the caller's registration.
  static bool UnregisterThread();
  // False when nothing is registered under `identifier` (the task is dropped).
  static bool PostTask(int identifier, Closure task);
  static bool PostDelayedTask(int identifier, Closure task, int delay_ms);
  static bool PostQuit(int identifier);
  // The caller's identifier, or -1.
  static int CurrentThreadIdentifier();
};

}  // namespace nbase
