// A downloaded package as minizip reads it (here from memory instead of the
// package file): the central directory, every entry's name through the name
// sanitiser, and each entry's data up to a budget with its CRC check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "entry_name_checks.h"
#include "fuzz_text.h"
#include "install/safe_entry_name.h"
#include "toolkit/skin/memory_zip_io.h"
#include "unzip.h"

namespace {

constexpr int kMaxEntries = 256;
constexpr size_t kReadBudget = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The skin package's memory reader: the same minizip parsing over the same bytes.
  ui::MemoryZipSource source{data, size};
  zlib_filefunc64_def functions = ui::MemoryZipFunctions(&source);
  unzFile archive = unzOpen2_64("package.zip", &functions);
  if (!archive) return 0;

  static std::vector<char> buffer(64 * 1024);
  size_t budget = kReadBudget;
  int entries = 0;
  for (int status = unzGoToFirstFile(archive); status == UNZ_OK && entries < kMaxEntries;
       status = unzGoToNextFile(archive), ++entries) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    std::string raw(info.size_filename, '\0');
    unzGetCurrentFileInfo64(archive, nullptr, raw.data(), static_cast<uLong>(raw.size()), nullptr,
                            0, nullptr, 0);
    const std::u16string name = fuzz::Utf8To16(reinterpret_cast<const uint8_t*>(raw.data()),
                                               raw.size(), /*stop_at_nul=*/true);
    fuzz::CheckSafeName(name, install::SafeEntryName(name));

    if (budget == 0 || unzOpenCurrentFile(archive) != UNZ_OK) continue;
    int read = 0;
    while (budget > 0 && (read = unzReadCurrentFile(
                              archive, buffer.data(),
                              static_cast<unsigned>(std::min(buffer.size(), budget)))) > 0) {
      budget -= static_cast<size_t>(read);
    }
    unzCloseCurrentFile(archive);
  }
  unzClose(archive);
  return 0;
}
