/*
 * Turns a PNG held in memory into ARGB pixels in one walk over its chunks. The walk checks each
 * chunk's length and CRC, collects header, palette and transparency, and inflates the image data
 * into one buffer of filtered rows. After the end chunk the row filters are undone in place and
 * each row is converted. The order matters: the header sizes the buffer, and palette and
 * transparency must precede the data. Damaged or unsupported input gives nullopt, never a partial
 * image.
 */
#include "toolkit/render/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Larger images are not skin images; the system codec may try them.
constexpr uint64_t kMaxPixels = 1u << 24;

enum ColorType : uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

uint32_t ReadBe32(const uint8_t* p) {
  // The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 0;
  uint8_t color = 0;
  unsigned channels = 0;
};

bool ReadHeader(const uint8_t* p, uint32_t length, Header* h) {
  // The length is checked before the first read, as the fields below take all 13 bytes.
  if (length != 13) return false;
  h->width = ReadBe32(p);
  h->height = ReadBe32(p + 4);
  h->depth = p[8];
  h->color = p[9];
  // Compression, filter method, interlacing: only the values this reader handles.
  if (p[10] != 0 || p[11] != 0 || p[12] != 0) return false;
  if (h->width == 0 || h->height == 0) return false;
  // Multiplied in 64 bits, because 65536 by 65536 would wrap to 0 in 32. The limit also bounds the
  // row buffer to 5 * 2^24 bytes (at most 4 per pixel and a filter byte per row), which fits
  // zlib's 32-bit counts.
  if (uint64_t{h->width} * h->height > kMaxPixels) return false;
  const uint8_t d = h->depth;
  switch (h->color) {
    case kGray:
    case kPalette:
      h->channels = 1;
      return d == 1 || d == 2 || d == 4 || d == 8;
    case kRgb:
      h->channels = 3;
      return d == 8;
    case kGrayAlpha:
      h->channels = 2;
      return d == 8;
    case kRgba:
      h->channels = 4;
      return d == 8;
    default:
      return false;
  }
}

// Inflates the image data straight into `out`, which has exactly the size the
// header implies: a stream that ends early, runs over or has data after its end
// is refused.
class Inflater {
 public:
  explicit Inflater(std::vector<uint8_t>* out) : out_(out) {
    ok_ = inflateInit(&stream_) == Z_OK;
    // zlib keeps this pointer between calls, so the vector must already have its final size and
    // must not be resized while inflating.
    stream_.next_out = out_->data();
    stream_.avail_out = static_cast<uInt>(out_->size());
  }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Called once per IDAT chunk. The stream state carries over, so a chunk may end anywhere in the
  // compressed data.
  bool Feed(const uint8_t* data, uint32_t size) {
    // After the stream's end an empty chunk still passes, while one with bytes in it is refused.
    if (!ok_ || ended_) return ok_ && size == 0;
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = size;
    while (stream_.avail_in > 0) {
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return stream_.avail_in == 0;
      }
      // No room left with input still to come: more data than the image holds.
      if (rc != Z_OK || stream_.avail_out == 0) return false;
    }
    return true;
  }
  // zlib reports the end only once its checksum matched, so this means the data arrived whole and
  // filled the buffer exactly.
  bool Complete() const { return ok_ && ended_ && stream_.avail_out == 0; }

 private:
  std::vector<uint8_t>* out_;
  z_stream stream_{};
  bool ok_ = false;
  bool ended_ = false;
};

// Returns whichever of left, up and corner lies nearest to a + b - c; ties go to left, then up, as
// the encoder assumed. For 10, 20 and 12 the estimate is 18, so up (20) is taken.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the per-row filters in place; `bpp` is the distance to the byte of the
// previous pixel (at least 1).
bool Unfilter(uint8_t* data, size_t rows, size_t row_bytes, size_t bpp) {
  // Points at the row above after it was restored, which is why rows are handled from the top
  // down.
  const uint8_t* prior = nullptr;
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t filter = data[0];
    uint8_t* row = data + 1;
    switch (filter) {
      case 0:
        break;
      case 1:
        // The first pixel has no left neighbour and stays as it is. Sums wrap at 256: 200 + 100
        // gives 44.
        for (size_t i = bpp; i < row_bytes; ++i)
          row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        break;
      case 2:
        // Above the first row everything counts as zero, so this filter changes nothing there.
        if (prior) {
          for (size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
        }
        break;
      case 3:
        for (size_t i = 0; i < row_bytes; ++i) {
          const int left = i >= bpp ? row[i - bpp] : 0;
          const int up = prior ? prior[i] : 0;
          // The sum is taken in int before halving and does not wrap: 200 and 100 average to 150.
          row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
        }
        break;
      case 4:
        for (size_t i = 0; i < row_bytes; ++i) {
          const int left = i >= bpp ? row[i - bpp] : 0;
          const int up = prior ? prior[i] : 0;
          const int corner = (i >= bpp && prior) ? prior[i - bpp] : 0;
          row[i] = static_cast<uint8_t>(row[i] + Paeth(left, up, corner));
        }
        break;
      default:
        return false;
    }
    prior = row;
    data += row_bytes + 1;
  }
  return true;
}

// Palette entries carry their own alpha, so a palette pixel needs one lookup; the key serves grey
// and RGB images only.
struct Extras {
  std::array<uint32_t, 256> palette{};
  size_t palette_size = 0;
  bool has_key = false;  // tRNS for grey or RGB: one colour is transparent
  uint16_t key[3] = {};  // grey, or red, green, blue (in the image's depth)
};

// The samples of one unfiltered row as ARGB.
void ConvertRow(const Header& h, const Extras& x, const uint8_t* row, uint32_t* out) {
  const uint32_t w = h.width;
  switch (h.color) {
    case kGray:
    case kPalette: {
      const unsigned depth = h.depth;
      const unsigned mask = (1u << depth) - 1;
      const unsigned scale = 255 / mask;  // 1 bit: 255, 2: 85, 4: 17, 8: 1
      for (uint32_t i = 0; i < w; ++i) {
        const size_t bit = size_t{i} * depth;
        // Samples are packed from the high bit down. At depth 2, pixel 5 starts at bit 10: byte 1,
        // shifted right by 4.
        const unsigned v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        if (h.color == kPalette) {
          out[i] = x.palette[v];  // indices past the palette were refused
        } else {
          const uint32_t g = v * scale;
          // The key is compared with the raw sample, before scaling to 8 bits.
          const uint32_t a = (x.has_key && v == x.key[0]) ? 0 : 255;
          out[i] = Argb(a, g, g, g);
        }
      }
      break;
    }
    case kRgb:
      for (uint32_t i = 0; i < w; ++i, row += 3) {
        // The key is 16 bits wide, so one above 255 matches no pixel here.
        const bool keyed =
            x.has_key && row[0] == x.key[0] && row[1] == x.key[1] && row[2] == x.key[2];
        out[i] = Argb(keyed ? 0 : 255, row[0], row[1], row[2]);
      }
      break;
    case kGrayAlpha:
      for (uint32_t i = 0; i < w; ++i, row += 2) out[i] = Argb(row[1], row[0], row[0], row[0]);
      break;
    case kRgba:
      for (uint32_t i = 0; i < w; ++i, row += 4) out[i] = Argb(row[3], row[0], row[1], row[2]);
      break;
  }
}

// Needed only when the palette is shorter than the depth can address: at depth 4 with 10 entries,
// values 10 to 15 are refused. Padding bits after the last pixel are not looked at.
bool IndicesInPalette(const Header& h, const Extras& x, const uint8_t* row) {
  const unsigned mask = (1u << h.depth) - 1;
  for (uint32_t i = 0; i < h.width; ++i) {
    const size_t bit = size_t{i} * h.depth;
    if (((row[bit >> 3] >> (8 - h.depth - (bit & 7))) & mask) >= x.palette_size) return false;
  }
  return true;
}

// Bit 0x20 is the letter case of the type's first byte: a capital marks a chunk the reader must
// understand, so an unknown one ends decoding while a lower-case one is skipped.
bool Critical(const uint8_t* type) { return (type[0] & 0x20) == 0; }

}  // namespace

std::optional<DecodedPng> DecodePng(const uint8_t* data, size_t size) {
  if (!data || size < sizeof(kSignature) ||
      std::memcmp(data, kSignature, sizeof(kSignature)) != 0) {
    return std::nullopt;
  }
  Header header;
  Extras extras;
  std::vector<uint8_t> filtered;
  std::optional<Inflater> inflater;
  size_t row_bytes = 0;
  bool seen_header = false;
  bool seen_data = false;
  bool data_ended = false;  // a chunk other than IDAT came after the image data
  size_t pos = sizeof(kSignature);
  for (;;) {
    // Length, type and CRC take 12 bytes even with an empty body. pos never passes size, so the
    // subtraction cannot wrap.
    if (size - pos < 12) return std::nullopt;  // no IEND
    const uint32_t length = ReadBe32(data + pos);
    if (length > size - pos - 12) return std::nullopt;
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = type + 4;
    const uint32_t crc = ReadBe32(body + length);
    // The CRC covers the type and the body, but not the length field.
    if (crc32(crc32(0, nullptr, 0), type, length + 4) != crc) return std::nullopt;
    pos += size_t{length} + 12;

    if (!seen_header) {
      if (std::memcmp(type, "IHDR", 4) != 0 || !ReadHeader(body, length, &header)) {
        return std::nullopt;
      }
      seen_header = true;
      // Rounded up to whole bytes: 10 pixels of 1 bit take 2. The buffer adds one filter byte in
      // front of each row.
      row_bytes = (size_t{header.width} * header.channels * header.depth + 7) / 8;
      filtered.resize((row_bytes + 1) * header.height);
      inflater.emplace(&filtered);
      continue;
    }
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (data_ended) return std::nullopt;
      if (header.color == kPalette && extras.palette_size == 0) return std::nullopt;
      seen_data = true;
      if (!inflater->Feed(body, length)) return std::nullopt;
      continue;
    }
    // Image data must be one unbroken run of chunks, so whatever follows it closes the run.
    if (seen_data) data_ended = true;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "PLTE", 4) == 0) {
      // The limit of 256 entries keeps the copy below inside the array; a second palette is
      // refused.
      if (seen_data || extras.palette_size || length == 0 || length % 3 || length / 3 > 256) {
        return std::nullopt;
      }
      extras.palette_size = length / 3;
      for (size_t i = 0; i < extras.palette_size; ++i) {
        const uint8_t* e = body + i * 3;
        extras.palette[i] = Argb(255, e[0], e[1], e[2]);
      }
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (seen_data) return std::nullopt;
      if (header.color == kPalette) {
        // Entries beyond a shorter list stay opaque. Before any palette the size is 0, so a list
        // with entries is refused.
        if (length > extras.palette_size) return std::nullopt;
        for (uint32_t i = 0; i < length; ++i) {
          extras.palette[i] = (extras.palette[i] & 0x00FFFFFF) | (uint32_t{body[i]} << 24);
        }
      } else if (header.color == kGray || header.color == kRgb) {
        const uint32_t samples = header.color == kGray ? 1 : 3;
        // Each key sample takes two bytes, high byte first, whatever the image's depth.
        if (length != samples * 2) return std::nullopt;
        extras.has_key = true;
        for (uint32_t i = 0; i < samples; ++i) {
          extras.key[i] = static_cast<uint16_t>((body[i * 2] << 8) | body[i * 2 + 1]);
        }
      } else {
        return std::nullopt;
      }
    } else if (std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0 ||
               std::memcmp(type, "cHRM", 4) == 0) {
      // Readers differ on whether to apply these; the system codec decides.
      return std::nullopt;
    } else if (Critical(type)) {
      return std::nullopt;
    }
  }
  if (!seen_data || !inflater->Complete()) return std::nullopt;

  // RGBA gives 4; a 1-bit image would give 0 and is raised to 1, so its filters look back one
  // whole byte.
  const size_t bpp = std::max<size_t>(1, size_t{header.channels} * header.depth / 8);
  if (!Unfilter(filtered.data(), header.height, row_bytes, bpp)) return std::nullopt;

  DecodedPng image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.argb.resize(size_t{header.width} * header.height);
  for (uint32_t y = 0; y < header.height; ++y) {
    // Rows lie row_bytes + 1 apart, and the last 1 steps over the filter byte.
    const uint8_t* row = filtered.data() + y * (row_bytes + 1) + 1;
    // An index past a short palette is an error, not a colour.
    if (header.color == kPalette && extras.palette_size < (size_t{1} << header.depth) &&
        !IndicesInPalette(header, extras, row)) {
      return std::nullopt;
    }
    ConvertRow(header, extras, row, image.argb.data() + size_t{y} * header.width);
  }
  return image;
}

}  // namespace ui
