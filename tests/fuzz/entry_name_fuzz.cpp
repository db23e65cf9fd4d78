// Archive entry names (UTF-8, as the zip reader decodes them) through the
// install folder's name sanitiser.
#include <cstddef>
#include <cstdint>

#include "entry_name_checks.h"
#include "install/safe_entry_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string name = fuzz::Utf8To16(data, size, /*stop_at_nul=*/true);
  fuzz::CheckSafeName(name, install::SafeEntryName(name));
  return 0;
}
