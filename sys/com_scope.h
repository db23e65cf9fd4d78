// COM (and, when asked for, OLE) initialised on the calling thread for the life
// of the object, in a single-threaded apartment.
#pragma once

#include <objbase.h>
#include <ole2.h>

namespace sys {

class ComScope {
 public:
  enum class Ole { kWithout, kWith };

  explicit ComScope(Ole ole = Ole::kWithout)
      : com_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
        ole_(ole == Ole::kWith && SUCCEEDED(OleInitialize(nullptr))) {}
  ~ComScope() {
    if (ole_) OleUninitialize();
    if (com_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool com_;
  bool ole_;
};

}  // namespace sys
