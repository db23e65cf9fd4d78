#include "zip_file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace install {
namespace {

// minizip parses headers a few bytes at a time; a read buffer turns those
// reads into one system call per block. Extracting entry after entry, the
// reader jumps between the central directory (each entry's record) and the
// entry's data, so two blocks are kept: the one in use and the one used
// before, which is the directory block when the data is being read. Every
// read names its file offset, so the file's own position does not matter.
struct Stream {
  struct Block {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(64 * 1024);
    ZPOS64_T start = 0;  // file offset of bytes[0]
    size_t used = 0;     // valid bytes
    bool Holds(ZPOS64_T position) const {
      return position >= start && position <= start + used && used > 0;
    }
  };

  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  Block current;
  Block previous;
  size_t at = 0;  // read position inside the current block
  ZPOS64_T position_when_empty = 0;

  ZPOS64_T Position() const { return current.used ? current.start + at : position_when_empty; }

  bool ReadAt(ZPOS64_T offset, unsigned char* out, DWORD size, DWORD* read) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    *read = 0;
    if (ReadFile(file, out, size, read, &where)) return true;
    if (GetLastError() == ERROR_HANDLE_EOF) return true;  // reading at the end
    error = GetLastError();
    return false;
  }

  // Reads the next block at the current position into the current block.
  bool Refill() {
    const ZPOS64_T from = Position();
    current.start = from;
    current.used = 0;
    at = 0;
    position_when_empty = from;
    DWORD read = 0;
    if (!ReadAt(from, current.bytes.data(), static_cast<DWORD>(current.bytes.size()), &read)) {
      return false;
    }
    current.used = read;
    return read > 0;
  }

  // Empties the current block at `position`, keeping it as the previous one.
  void Leave(ZPOS64_T position) {
    if (current.used) std::swap(current, previous);
    current.used = 0;
    at = 0;
    position_when_empty = position;
  }

  bool MoveTo(ZPOS64_T position) {
    if (current.Holds(position)) {
      at = static_cast<size_t>(position - current.start);
    } else if (previous.Holds(position)) {
      std::swap(current, previous);
      at = static_cast<size_t>(position - current.start);
    } else {
      Leave(position);
    }
    return true;
  }
};

voidpf ZCALLBACK OpenStream(voidpf, const void* path, int mode) {
  if (!path || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;  // the reader only ever reads
  }
  HANDLE file = CreateFileW(static_cast<const wchar_t*>(path), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto* stream = new Stream;  // owned by minizip until CloseStream
  stream->file = file;
  return stream;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf opaque_stream, void* out, uLong size) {
  auto* s = static_cast<Stream*>(opaque_stream);
  auto* target = static_cast<unsigned char*>(out);
  uLong done = 0;
  while (done < size) {
    if (s->at == s->current.used) {
      // Large reads go straight to the caller's memory.
      if (size - done >= s->current.bytes.size()) {
        const ZPOS64_T from = s->Position();
        DWORD read = 0;
        s->ReadAt(from, target + done, size - done, &read);
        // The used-up block goes; the previous one (the directory) stays.
        s->current.used = 0;
        s->at = 0;
        s->position_when_empty = from + read;
        done += read;
        break;
      }
      if (!s->Refill()) break;
    }
    const size_t take = std::min<size_t>(size - done, s->current.used - s->at);
    std::memcpy(target + done, s->current.bytes.data() + s->at, take);
    s->at += take;
    done += static_cast<uLong>(take);
  }
  return done;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
  return static_cast<Stream*>(stream)->Position();
}

long ZCALLBACK SeekStream(voidpf, voidpf opaque_stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(opaque_stream);
  ZPOS64_T base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
    base = s->Position();
  } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(s->file, &size)) {
      s->error = GetLastError();
      return -1;
    }
    base = static_cast<ZPOS64_T>(size.QuadPart);
  }
  return s->MoveTo(base + offset) ? 0 : -1;
}

int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  const BOOL closed = CloseHandle(s->file);
  delete s;
  return closed ? 0 : -1;
}

int ZCALLBACK StreamError(voidpf, voidpf stream) {
  return static_cast<Stream*>(stream)->error != 0 ? -1 : 0;
}

}  // namespace

zlib_filefunc64_def Win32ZipFileFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  functions.opaque = nullptr;
  return functions;
}

}  // namespace install
