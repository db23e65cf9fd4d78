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
// stream keeps its own position.
//
// Unpacking alternates between two places: an entry's record in the central
// directory at the end of the file, then its header and data, which follow
// the previous entry's data. One buffer would be refilled twice per entry
// (each refill reading a whole block); two buffers keep one on each, and a
// jump that hits neither replaces the one not in use.
struct Stream {
  static constexpr size_t kBlock = 64 * 1024;

  struct Window {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kBlock);
    ZPOS64_T start = 0;  // file offset of bytes[0]
    size_t used = 0;     // valid bytes

    bool Holds(ZPOS64_T position) const { return position >= start && position <= start + used; }
  };

  const sys::HeldFile* file = nullptr;
  bool failed = false;
  Window windows[2];
  int current = 0;      // the window reads come from
  size_t at = 0;        // read position inside it
  ZPOS64_T jumped = 0;  // after a jump outside both windows: where reading resumes
  bool in_window = true;

  ZPOS64_T Position() const { return in_window ? windows[current].start + at : jumped; }
  // Bytes left in the current window.
  size_t Buffered() const { return in_window ? windows[current].used - at : 0; }
  const unsigned char* Next() const { return windows[current].bytes.data() + at; }

  // Fills a window with the block at the position: after a jump the window
  // not in use, else (reading on past the end) the current one.
  bool Refill() {
    const ZPOS64_T position = Position();
    if (!in_window) current = 1 - current;
    Window& w = windows[current];
    in_window = true;
    w.start = position;
    w.used = 0;
    at = 0;
    const int64_t read = file->ReadAt(position, w.bytes.data(), w.bytes.size());
    if (read < 0) {
      failed = true;
      return false;
    }
    w.used = static_cast<size_t>(read);
    return read > 0;
  }

  // A large read goes straight to the caller's memory and leaves the stream
  // after it.
  int64_t ReadDirect(void* out, size_t size) {
    const ZPOS64_T position = Position();
    const int64_t read = file->ReadAt(position, out, size);
    if (read < 0) {
      failed = true;
      return -1;
    }
    MoveTo(position + static_cast<ZPOS64_T>(read));
    return read;
  }

  void MoveTo(ZPOS64_T position) {
    for (int i : {current, 1 - current}) {
      if (windows[i].Holds(position)) {
        current = i;
        at = static_cast<size_t>(position - windows[i].start);
        in_window = true;
        return;
      }
    }
    in_window = false;
    jumped = position;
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
    if (s->Buffered() == 0) {
      if (size - done >= Stream::kBlock) {
        const int64_t read = s->ReadDirect(target + done, size - done);
        if (read > 0) done += static_cast<uLong>(read);
        break;
      }
      if (!s->Refill()) break;
    }
    const size_t take = std::min<size_t>(size - done, s->Buffered());
    std::memcpy(target + done, s->Next(), take);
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
    const int64_t size = s->file->Size();
    if (size < 0) {
      s->failed = true;
      return -1;
    }
    base = static_cast<ZPOS64_T>(size);
  }
  s->MoveTo(base + offset);
  return 0;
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
  return {OpenStream, ReadStream,  WriteStream, TellStream,
          SeekStream, CloseStream, StreamError, nullptr};
}

}  // namespace install
