#include "toolkit/skin/memory_zip_io.h"

#include <cstring>

namespace ui {
namespace {

// One open stream over the source.
struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  auto* source = static_cast<MemoryZipSource*>(opaque);
  return new MemoryFile{source->data, source->size, 0};
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const size_t left = file->size - file->pos;
  const size_t n = size < left ? size : left;
  if (n > 0) memcpy(buf, file->data + file->pos, n);
  file->pos += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = file->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = file->size;
      break;
    case ZLIB_FILEFUNC_SEEK_SET:
      break;
    default:
      return -1;
  }
  // Offsets come from the archive: compared without the sum, which could wrap.
  if (offset > file->size - base) return -1;
  file->pos = static_cast<size_t>(base + offset);
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf stream) {
  delete static_cast<MemoryFile*>(stream);
  return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

zlib_filefunc64_def MemoryZipFunctions(MemoryZipSource* source) {
  // In the order of minizip's struct: open, read, write, tell, seek, close, error, opaque.
  return {MemOpen, MemRead, MemWrite, MemTell, MemSeek, MemClose, MemError, source};
}

}  // namespace ui
