// The data of an LZMA entry (zip method 14), which minizip does not read: where
// it starts, found from the entry's own records, and its decoding with
// liblzma's raw LZMA1 decoder. The entry's data begins with a 4-byte header (the
// encoder's version, then the size of the properties, 5) and the 5 bytes of
// LZMA properties; the stream after them may end with an end marker (the
// entry's flag bit 1 says so) or just at the entry's unpacked size.
// Portable (no Windows headers): the native fuzz build reads entries with it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "read_at.h"

namespace install {

inline constexpr unsigned kMethodStored = 0;
inline constexpr unsigned kMethodDeflate = 8;
inline constexpr unsigned kMethodLzma = 14;

// Where the data of the entry whose central directory record starts at
// `record_at` begins: after its local header, whose method must be `method`.
// -1 when either record is not where and what the directory says.
int64_t EntryDataStart(ReadAt& file, uint64_t record_at, unsigned method);

// Decodes one LZMA entry, reading the file at explicit offsets (so any number
// of decoders may read one file at once, each through its own ReadAt).
class LzmaEntryReader {
 public:
  enum class Error {
    kNone,
    kDamaged,    // not LZMA data, a damaged stream, or one that goes on after the size
    kEndsEarly,  // the stream ends before the stated size
    kNoMemory,
    kReadFailed,
  };

  LzmaEntryReader();
  ~LzmaEntryReader();
  LzmaEntryReader(const LzmaEntryReader&) = delete;
  LzmaEntryReader& operator=(const LzmaEntryReader&) = delete;

  // Reads the header and properties of the `packed_size` bytes at `data_at`,
  // which must unpack to `size` bytes. `file` must outlive the reads.
  Error Open(ReadAt& file, uint64_t data_at, uint64_t packed_size, uint64_t size);

  // The next unpacked bytes: how many (0 once all `size` bytes came and the
  // stream ended with its last packed byte), or -1 with the cause in error().
  int64_t Read(void* out, size_t size);
  Error error() const { return error_; }

 private:
  struct Stream;

  Error Fail(Error error) {
    error_ = error;
    return error;
  }

  std::unique_ptr<Stream> stream_;
  ReadAt* file_ = nullptr;
  uint64_t next_at_ = 0;      // file offset of the next packed byte to read
  uint64_t packed_left_ = 0;  // packed bytes not yet read from the file
  std::vector<unsigned char> input_;
  bool ended_ = false;
  Error error_ = Error::kNone;
};

}  // namespace install
