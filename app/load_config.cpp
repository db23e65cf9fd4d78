// The image's load configuration. Its one non-zero field, DependentLoadFlags
// (Reserved1 in mingw's headers), makes the loader of Windows 10 1607 and later
// resolve the imports of the DLLs the installer imports from the system folder
// alone.
#include <windows.h>

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY LoadConfig() {
  IMAGE_LOAD_CONFIG_DIRECTORY config = {};
  config.Size = sizeof(config);
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return config;
}

}  // namespace

// The linker points the image's load-configuration directory at this symbol.
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = LoadConfig();
