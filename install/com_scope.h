// COM and OLE initialised on the calling thread for the life of the object.
#pragma once

#include <objbase.h>
#include <ole2.h>

namespace install {

class ComScope {
 public:
  ComScope() : com_(SUCCEEDED(CoInitialize(nullptr))), ole_(SUCCEEDED(OleInitialize(nullptr))) {}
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

}  // namespace install
