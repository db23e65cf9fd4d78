// A downloaded package as minizip reads it (here from memory instead of the
// package file): the central directory, every entry's name through the name
// sanitiser, and each entry's data up to a budget with its CRC check; LZMA
// entries (which minizip does not read) through the installer's own LZMA
// reader, which must never give more bytes than the entry states, nor end a
// stream short of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "entry_name_checks.h"
#include "fuzz_text.h"
#include "install/lzma_entry.h"
#include "install/safe_entry_name.h"
#include "toolkit/skin/memory_zip_io.h"
#include "unzip.h"

namespace {

constexpr int kMaxEntries = 256;
constexpr size_t kReadBudget = 1 << 20;
// The decoder's dictionary is at most the entry's size: entries stated larger
// would only make the fuzzer's allocation limit fire.
constexpr uint64_t kMaxLzmaEntry = 64 << 20;

class MemoryReadAt : public install::ReadAt {
 public:
  MemoryReadAt(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Read(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= size_) return 0;
    const size_t take = std::min<size_t>(size, size_ - static_cast<size_t>(offset));
    std::memcpy(buffer, data_ + offset, take);
    return static_cast<int64_t>(take);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Reads the LZMA entry at the archive's current position within `*budget` bytes.
void ReadLzmaEntry(unzFile archive, const unz_file_info64& info, MemoryReadAt& file,
                   std::vector<char>& buffer, size_t* budget) {
  unz64_file_pos position{};
  unzGetFilePos64(archive, &position);
  const int64_t data_at =
      install::EntryDataStart(file, position.pos_in_zip_directory, install::kMethodLzma);
  if (data_at < 0) return;
  install::LzmaEntryReader lzma;
  if (lzma.Open(file, static_cast<uint64_t>(data_at), info.compressed_size,
                info.uncompressed_size) != install::LzmaEntryReader::Error::kNone) {
    return;
  }
  uint64_t total = 0;
  int64_t read = 0;
  while (*budget > 0 && (read = lzma.Read(buffer.data(), std::min(buffer.size(), *budget))) > 0) {
    total += static_cast<uint64_t>(read);
    *budget -= static_cast<size_t>(read);
    if (total > info.uncompressed_size) {
      std::fprintf(stderr, "property failed: LZMA entry gave more than its %llu bytes\n",
                   static_cast<unsigned long long>(info.uncompressed_size));
      std::abort();
    }
  }
  if (read == 0 && *budget > 0 && total != info.uncompressed_size) {
    std::fprintf(stderr, "property failed: LZMA entry ended after %llu of its %llu bytes\n",
                 static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(info.uncompressed_size));
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The skin package's memory reader: the same minizip parsing over the same bytes.
  ui::MemoryZipSource source{data, size};
  zlib_filefunc64_def functions = ui::MemoryZipFunctions(&source);
  unzFile archive = unzOpen2_64("package.zip", &functions);
  if (!archive) return 0;

  static std::vector<char> buffer(64 * 1024);
  MemoryReadAt file(data, size);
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

    if (budget == 0) continue;
    if (info.compression_method == install::kMethodLzma) {
      if (info.uncompressed_size <= kMaxLzmaEntry) ReadLzmaEntry(archive, info, file, buffer, &budget);
      continue;
    }
    if (unzOpenCurrentFile(archive) != UNZ_OK) continue;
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
