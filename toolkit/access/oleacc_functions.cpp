/*
 * Looks up two oleacc.dll functions at run time on the first call to Oleacc() and returns the same
 * table from then on.
 */
#include "toolkit/access/oleacc_functions.h"

#include "toolkit/nbase/system_library.h"

namespace ui {

namespace {

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  // A failed load gives the same null pointer as a missing export, so callers need to test only
  // the member they use.
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace

const OleaccFunctions& Oleacc() {
  // Loaded once and kept for the life of the process.
  static const OleaccFunctions functions = [] {
    OleaccFunctions f;
    HMODULE module = nbase::LoadSystemLibrary(L"oleacc.dll");
    f.lresult_from_object =
        Lookup<OleaccFunctions::LresultFromObjectFn>(module, "LresultFromObject");
    f.create_std_accessible_object =
        Lookup<OleaccFunctions::CreateStdAccessibleObjectFn>(module, "CreateStdAccessibleObject");
    return f;
  }();
  return functions;
}

}  // namespace ui
