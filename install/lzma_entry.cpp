#include "lzma_entry.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>

#include "little_endian.h"

namespace install {
namespace {

constexpr size_t kInputBlock = 64 * 1024;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint32_t kInZip64 = 0xFFFFFFFF;
// The LZMA header: the encoder's version (2 bytes) and the properties' size
// (2 bytes), then the properties themselves.
constexpr size_t kHeaderSize = 4;
constexpr size_t kPropertiesSize = 5;

bool ReadWhole(ReadAt& file, uint64_t at, void* out, size_t size) {
  return file.Read(at, out, size) == static_cast<int64_t>(size);
}

// The local header's offset from a central record, from its zip64 field when
// the record's own one says so. -1 when the zip64 field is missing.
int64_t LocalHeaderAt(ReadAt& file, uint64_t record_at,
                      const unsigned char* record) {
  const uint32_t offset = Le32(record + 42);
  if (offset != kInZip64) return offset;
  const uint16_t name_size = Le16(record + 28);
  const uint16_t extra_size = Le16(record + 30);
  std::vector<unsigned char> extra(extra_size);
  if (!ReadWhole(file, record_at + kCentralSize + name_size, extra.data(), extra.size())) {
    return -1;
  }
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = Le16(&extra[at]);
    const size_t size = Le16(&extra[at + 2]);
    if (at + 4 + size > extra.size()) break;
    if (id == 0x0001) {
      // Its 8-byte values come in this order, each only when its own field is full.
      size_t field = at + 4;
      if (Le32(record + 24) == kInZip64) field += 8;
      if (Le32(record + 20) == kInZip64) field += 8;
      if (field + 8 > at + 4 + size) return -1;
      const uint64_t value = Le64(&extra[field]);
      return value > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(value);
    }
    at += 4 + size;
  }
  return -1;
}

}  // namespace

int64_t EntryDataStart(ReadAt& file, uint64_t record_at, unsigned method) {
  unsigned char record[kCentralSize];
  if (!ReadWhole(file, record_at, record, sizeof(record)) ||
      Le32(record) != kCentralSignature || Le16(record + 10) != method) {
    return -1;
  }
  const int64_t local_at = LocalHeaderAt(file, record_at, record);
  unsigned char local[kLocalSize];
  if (local_at < 0 || !ReadWhole(file, static_cast<uint64_t>(local_at), local, sizeof(local)) ||
      Le32(local) != kLocalSignature || Le16(local + 8) != method) {
    return -1;
  }
  return local_at + static_cast<int64_t>(kLocalSize) + Le16(local + 26) + Le16(local + 28);
}

struct LzmaEntryReader::Stream {
  lzma_stream lzma = LZMA_STREAM_INIT;
  ~Stream() { lzma_end(&lzma); }
};

LzmaEntryReader::LzmaEntryReader() = default;
LzmaEntryReader::~LzmaEntryReader() = default;

LzmaEntryReader::Error LzmaEntryReader::Open(ReadAt& file, uint64_t data_at,
                                             uint64_t packed_size, uint64_t size) {
  stream_.reset();
  ended_ = false;
  error_ = Error::kNone;
  unsigned char header[kHeaderSize + kPropertiesSize];
  if (packed_size < sizeof(header) || !ReadWhole(file, data_at, header, sizeof(header)) ||
      Le16(header + 2) != kPropertiesSize) {
    return Fail(Error::kDamaged);
  }
  lzma_filter decoded{LZMA_FILTER_LZMA1, nullptr};
  if (lzma_properties_decode(&decoded, nullptr, header + kHeaderSize, kPropertiesSize) !=
      LZMA_OK) {
    return Fail(Error::kDamaged);
  }
  lzma_options_lzma options = *static_cast<lzma_options_lzma*>(decoded.options);
  std::free(decoded.options);  // liblzma allocated it with malloc (no allocator given)
  // No distance reaches back further than the entry's own bytes: a dictionary
  // larger than the entry would only take memory, once per unpacking thread.
  options.dict_size = static_cast<uint32_t>(std::min<uint64_t>(
      options.dict_size, std::max<uint64_t>(size, LZMA_DICT_SIZE_MIN)));
  // The size is known, so the stream may stop there or carry an end marker
  // right after it (writers differ, and flag bit 1 says which); an end marker
  // anywhere else is damage.
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(options, size);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                 {LZMA_VLI_UNKNOWN, nullptr}};
  auto stream = std::make_unique<Stream>();
  const lzma_ret started = lzma_raw_decoder(&stream->lzma, filters);
  if (started != LZMA_OK) {
    return Fail(started == LZMA_MEM_ERROR ? Error::kNoMemory : Error::kDamaged);
  }
  stream_ = std::move(stream);
  file_ = &file;
  next_at_ = data_at + sizeof(header);
  packed_left_ = packed_size - sizeof(header);
  if (input_.empty()) input_.resize(kInputBlock);
  return Error::kNone;
}

int64_t LzmaEntryReader::Read(void* out, size_t size) {
  if (!stream_ || error_ != Error::kNone) {
    if (error_ == Error::kNone) error_ = Error::kDamaged;
    return -1;
  }
  if (ended_ || size == 0) return 0;
  lzma_stream& lzma = stream_->lzma;
  lzma.next_out = static_cast<uint8_t*>(out);
  lzma.avail_out = size;
  while (lzma.avail_out > 0) {
    if (lzma.avail_in == 0 && packed_left_ > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(packed_left_, input_.size()));
      const int64_t got = file_->Read(next_at_, input_.data(), want);
      if (got <= 0) {
        Fail(got == 0 ? Error::kEndsEarly : Error::kReadFailed);
        return -1;
      }
      next_at_ += static_cast<uint64_t>(got);
      packed_left_ -= static_cast<uint64_t>(got);
      lzma.next_in = input_.data();
      lzma.avail_in = static_cast<size_t>(got);
    }
    // LZMA_FINISH once every packed byte is in: a stream cut short then ends in
    // LZMA_BUF_ERROR (no progress twice) instead of waiting for more.
    const lzma_ret ret = lzma_code(&lzma, packed_left_ == 0 ? LZMA_FINISH : LZMA_RUN);
    if (ret == LZMA_STREAM_END) {
      // The stream ended at the stated size; packed bytes after it mean the
      // entry's records and its stream disagree.
      if (lzma.avail_in != 0 || packed_left_ != 0) {
        Fail(Error::kDamaged);
        return -1;
      }
      ended_ = true;
      break;
    }
    if (ret != LZMA_OK) {
      Fail(ret == LZMA_MEM_ERROR   ? Error::kNoMemory
           : ret == LZMA_BUF_ERROR ? Error::kEndsEarly  // no progress: input ran out
                                   : Error::kDamaged);
      return -1;
    }
  }
  return static_cast<int64_t>(size - lzma.avail_out);
}

}  // namespace install
