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
#include "unzip.h"

namespace {

constexpr int kMaxEntries = 256;
constexpr size_t kReadBudget = 1 << 20;

struct Memory {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

voidpf OpenMemory(voidpf opaque, const void*, int) {
  static_cast<Memory*>(opaque)->pos = 0;
  return opaque;
}

uLong ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
  Memory* m = static_cast<Memory*>(stream);
  const size_t n = std::min<size_t>(size, m->size - m->pos);
  if (n > 0) memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return static_cast<uLong>(n);
}

uLong WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->pos; }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Memory* m = static_cast<Memory*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = m->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = m->size;
      break;
    default:
      return -1;
  }
  if (offset > m->size - base) return -1;
  m->pos = static_cast<size_t>(base + offset);
  return 0;
}

int CloseMemory(voidpf, voidpf) { return 0; }
int ErrorMemory(voidpf, voidpf) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Memory memory{data, size, 0};
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenMemory;
  functions.zread_file = ReadMemory;
  functions.zwrite_file = WriteMemory;
  functions.ztell64_file = TellMemory;
  functions.zseek64_file = SeekMemory;
  functions.zclose_file = CloseMemory;
  functions.zerror_file = ErrorMemory;
  functions.opaque = &memory;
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
