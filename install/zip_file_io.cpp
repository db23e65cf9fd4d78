#include "zip_file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace install {
namespace {

// minizip parses headers a few bytes at a time; a read buffer turns those
// reads into one system call per block. The file's own position is always
// buffer_start + buffer_used.
struct Stream {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(64 * 1024);
  ZPOS64_T buffer_start = 0;  // file offset of buffer[0]
  size_t buffer_used = 0;     // valid bytes in the buffer
  size_t buffer_at = 0;       // read position inside the buffer

  ZPOS64_T Position() const { return buffer_start + buffer_at; }

  bool Refill() {
    buffer_start = Position();
    buffer_at = 0;
    buffer_used = 0;
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      error = GetLastError();
      return false;
    }
    buffer_used = read;
    return read > 0;
  }

  bool MoveTo(ZPOS64_T position) {
    if (position >= buffer_start && position <= buffer_start + buffer_used) {
      buffer_at = static_cast<size_t>(position - buffer_start);
      return true;
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) {
      error = GetLastError();
      return false;
    }
    buffer_start = position;
    buffer_used = 0;
    buffer_at = 0;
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
    if (s->buffer_at == s->buffer_used) {
      // Large reads go straight to the caller's memory.
      if (size - done >= s->buffer.size()) {
        s->buffer_start = s->Position();  // the file's own position: drop the buffer
        s->buffer_used = 0;
        s->buffer_at = 0;
        DWORD read = 0;
        if (!ReadFile(s->file, target + done, size - done, &read, nullptr)) {
          s->error = GetLastError();
        }
        s->buffer_start += read;
        done += read;
        break;
      }
      if (!s->Refill()) break;
    }
    const size_t take = std::min<size_t>(size - done, s->buffer_used - s->buffer_at);
    std::memcpy(target + done, s->buffer.data() + s->buffer_at, take);
    s->buffer_at += take;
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
