#include "zip_file_io.h"

#include <windows.h>

namespace install {
namespace {

struct Stream {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
};

voidpf ZCALLBACK OpenStream(voidpf, const void* path, int mode) {
  if (!path || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;  // the reader only ever reads
  }
  HANDLE file = CreateFileW(static_cast<const wchar_t*>(path), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return new Stream{file, 0};  // owned by minizip until CloseStream
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  DWORD read = 0;
  if (!ReadFile(s->file, buffer, size, &read, nullptr)) s->error = GetLastError();
  return read;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(s->file, zero, &position, FILE_CURRENT)) {
    s->error = GetLastError();
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(stream);
  DWORD method = FILE_BEGIN;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) method = FILE_CURRENT;
  if (origin == ZLIB_FILEFUNC_SEEK_END) method = FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(s->file, distance, nullptr, method)) {
    s->error = GetLastError();
    return -1;
  }
  return 0;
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
