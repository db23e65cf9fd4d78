#include "zip_file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sys/held_file.h"

namespace install {
namespace {

// minizip parses headers a few bytes at a time; a read buffer turns those
// reads into one system call per block. Reads go to explicit offsets, so the
// stream keeps its own position: buffer_start + buffer_used is where the next
// unbuffered read starts.
struct Stream {
  const sys::HeldFile* file = nullptr;
  bool failed = false;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(64 * 1024);
  ZPOS64_T buffer_start = 0;  // file offset of buffer[0]
  size_t buffer_used = 0;     // valid bytes in the buffer
  size_t buffer_at = 0;       // read position inside the buffer

  ZPOS64_T Position() const { return buffer_start + buffer_at; }

  bool Refill() {
    buffer_start = Position();
    buffer_at = 0;
    buffer_used = 0;
    const int64_t read = file->ReadAt(buffer_start, buffer.data(), buffer.size());
    if (read < 0) {
      failed = true;
      return false;
    }
    buffer_used = static_cast<size_t>(read);
    return read > 0;
  }

  bool MoveTo(ZPOS64_T position) {
    if (position >= buffer_start && position <= buffer_start + buffer_used) {
      buffer_at = static_cast<size_t>(position - buffer_start);
      return true;
    }
    buffer_start = position;
    buffer_used = 0;
    buffer_at = 0;
    return true;
  }
};

voidpf ZCALLBACK OpenStream(voidpf, const void* held_file, int mode) {
  const auto* file = static_cast<const sys::HeldFile*>(held_file);
  if (!file || !file->valid() ||
      (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;  // the reader only ever reads
  }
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
        const int64_t read = s->file->ReadAt(s->buffer_start, target + done, size - done);
        if (read < 0) {
          s->failed = true;
          break;
        }
        s->buffer_start += static_cast<ZPOS64_T>(read);
        done += static_cast<uLong>(read);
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
    const int64_t size = s->file->Size();
    if (size < 0) {
      s->failed = true;
      return -1;
    }
    base = static_cast<ZPOS64_T>(size);
  }
  return s->MoveTo(base + offset) ? 0 : -1;
}

int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  delete static_cast<Stream*>(stream);  // the held file stays open: its owner closes it
  return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf stream) {
  return static_cast<Stream*>(stream)->failed ? -1 : 0;
}

}  // namespace

zlib_filefunc64_def HeldFileZipFunctions() {
  // In the order of minizip's struct: open, read, write, tell, seek, close, error, opaque.
  return {OpenStream, ReadStream, WriteStream, TellStream, SeekStream, CloseStream, StreamError,
          nullptr};
}

}  // namespace install
