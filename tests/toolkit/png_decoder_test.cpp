// The PNG reader against the system codec: the skin as shipped, every colour
// type and filter it reads, and the files it must leave alone.
#include "toolkit/render/png_decoder.h"

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <unzip.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/skin_image.h"

namespace {

// Decodes the file with GDI+ from a memory stream and returns non-premultiplied pixels. An empty
// result means no stream or a failed decode, and then the width and height keep whatever the
// caller put in them.
std::vector<uint32_t> SystemCodecArgb(const std::string& png, int* width, int* height) {
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
  std::vector<uint32_t> argb;
  if (!stream) return argb;
  {
    // The bitmap reads from the stream, so this inner scope destroys it before the stream is
    // released below.
    Gdiplus::Bitmap bitmap(stream);
    if (bitmap.GetLastStatus() == Gdiplus::Ok) {
      *width = static_cast<int>(bitmap.GetWidth());
      *height = static_cast<int>(bitmap.GetHeight());
      argb = toolkit_test::ReadPixels(&bitmap, PixelFormat32bppARGB);
    }
  }
  stream->Release();
  return argb;
}

// What drawing gets: the system codec's pixels premultiplied by the drawing library.
std::vector<uint32_t> SystemPremultiplied(const std::string& png) {
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
  std::vector<uint32_t> pixels;
  if (!stream) return pixels;
  {
    Gdiplus::Bitmap decoded(stream);
    const int w = static_cast<int>(decoded.GetWidth()), h = static_cast<int>(decoded.GetHeight());
    Gdiplus::Bitmap copy(w, h, PixelFormat32bppPARGB);
    Gdiplus::Graphics g(&copy);
    // Source copy stores the converted pixels as they are instead of blending them onto the new
    // bitmap, so the result is the premultiplied source alone.
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (g.DrawImage(&decoded, Gdiplus::Rect(0, 0, w, h), 0, 0, w, h, Gdiplus::UnitPixel) ==
        Gdiplus::Ok) {
      pixels = toolkit_test::ReadPixels(&copy, PixelFormat32bppPARGB);
    }
  }
  stream->Release();
  return pixels;
}

// Decodes the same bytes twice and compares size and pixels. The system codec goes first, so a bad
// input is reported as such and not blamed on the reader. A failed ASSERT leaves only this helper;
// the calling test goes on to its next image.
void ExpectSameAsSystemCodec(const std::string& png, const std::string& what) {
  int width = 0, height = 0;
  const std::vector<uint32_t> expected = SystemCodecArgb(png, &width, &height);
  ASSERT_FALSE(expected.empty()) << what << ": the system codec cannot read it";
  auto decoded = ui::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  ASSERT_TRUE(decoded) << what;
  EXPECT_EQ(decoded->width, width) << what;
  EXPECT_EQ(decoded->height, height) << what;
  ASSERT_EQ(decoded->argb.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Stops at the first differing pixel, since one wrong filter byte would spoil many after it.
    // The index turns back into x,y: at width 23, index 50 is reported as 4,2.
    ASSERT_EQ(decoded->argb[i], expected[i]) << what << ": pixel " << i % width << "," << i / width;
  }
}

// --- a small encoder for the cases -------------------------------------------
std::string Be32(uint32_t v) {
  // Most significant byte first, the order PNG uses for lengths, sizes and checksums; 23 becomes
  // the bytes 0, 0, 0, 23.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Frames a body as length, type, body and checksum. The length counts the body alone while the
// checksum covers type and body, so an empty chunk is 4 + 4 + 0 + 4 = 12 bytes.
std::string Chunk(const std::string& type, const std::string& body) {
  const std::string typed = type + body;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.data()),
                          static_cast<uInt>(typed.size()));
  return Be32(static_cast<uint32_t>(body.size())) + typed + Be32(static_cast<uint32_t>(crc));
}

struct Form {
  const char* name;
  uint8_t color;
  uint8_t depth;
  std::string palette;  // PLTE body
  std::string trns;     // tRNS body
};

// Samples per pixel by PNG colour type: RGB has 3, grey with alpha 2, RGBA 4. Plain grey and
// palette indices fall to the last case with 1.
int Channels(uint8_t color) { return color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1; }

// Picks the neighbour (left a, above b, above left c) nearest to a + b - c. With 10, 20, 10 the
// estimate is 20, the distances are 10, 0, 10, and b wins. Ties must go to a, then b, then c, or
// the filtered bytes would not decode back.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Rows of `raw` (unfiltered), each row filtered with filter y % 5.
std::string FilteredRows(const std::vector<std::string>& raw, size_t bpp) {
  std::string out;
  for (size_t y = 0; y < raw.size(); ++y) {
    const std::string& row = raw[y];
    // Cycling through the five filters means that an image of 11 rows uses each at least twice,
    // with filter 0 on rows 0, 5 and 10.
    const int filter = static_cast<int>(y % 5);
    out += static_cast<char>(filter);
    for (size_t i = 0; i < row.size(); ++i) {
      const int x = static_cast<uint8_t>(row[i]);
      // Neighbours come from the unfiltered rows, because a decoder predicts from bytes it has
      // already restored. Those left of the row or above the first one count as 0.
      const int a = i >= bpp ? static_cast<uint8_t>(row[i - bpp]) : 0;
      const int b = y ? static_cast<uint8_t>(raw[y - 1][i]) : 0;
      const int c = (y && i >= bpp) ? static_cast<uint8_t>(raw[y - 1][i - bpp]) : 0;
      const int predicted = filter == 0   ? 0
                            : filter == 1 ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                                          : Paeth(a, b, c);
      // The cast keeps the difference modulo 256: 5 predicted as 250 is stored as 11, and a
      // decoder gets 250 + 11 = 261, which is 5 again in a byte.
      out += static_cast<char>(x - predicted);
    }
  }
  return out;
}

std::string Compress(const std::string& data) {
  // The buffer starts at the worst-case size; compress then sets the size to the bytes really
  // written, and the resize cuts off the rest.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// Describes one test file. The width of 23 leaves rows of 1, 2 and 4-bit samples ending inside a
// byte: 23 one-bit pixels take 3 bytes with one bit spare. The last four fields exist to make
// files that break a rule.
struct Image {
  uint32_t width = 23, height = 11;
  uint8_t depth = 8, color = 6, interlace = 0;
  std::string palette, trns, extra_chunk;
  std::string idat_tail;  // bytes of image data beyond what the header implies
  bool drop_last_row = false;
  size_t indices = 0;  // palette indices the pixels use; 0: the whole palette
};

// Builds a whole PNG from repeatable noise. It checks nothing, so a header that contradicts the
// data is written as asked, which the damaged cases depend on.
std::string Encode(const Image& im) {
  const size_t bits = size_t{im.width} * Channels(im.color) * im.depth;
  const size_t row_bytes = (bits + 7) / 8;
  const size_t palette_entries = im.indices ? im.indices : im.palette.size() / 3;
  std::vector<std::string> rows;
  unsigned seed = 12345;
  for (uint32_t y = 0; y < im.height; ++y) {
    std::string row(row_bytes, '\0');
    for (size_t i = 0; i < row_bytes; ++i) {
      // A generator with a fixed seed gives the same bytes on every run, so a failure can be
      // repeated. Bits 16 to 23 are used, as the low bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      row[i] = static_cast<char>(seed >> 16);
    }
    if (im.color == 3) {
      // Indices within the palette, at any depth.
      for (uint32_t x = 0; x < im.width; ++x) {
        const size_t bit = size_t{x} * im.depth;
        // The leftmost pixel sits in the highest bits of a byte. At depth 2, pixel 5 starts at bit
        // 10, so it is in byte 1 with a shift of 8 - 2 - 2 = 4 and a mask of 3.
        const unsigned mask = (1u << im.depth) - 1, shift = 8 - im.depth - bit % 8;
        unsigned v = (static_cast<uint8_t>(row[bit / 8]) >> shift) & mask;
        // Folds the index into the allowed range: with 3 entries at depth 2, index 3 becomes 0.
        // When `indices` is larger than the palette, the result may lie past its end.
        v %= palette_entries;
        row[bit / 8] = static_cast<char>((static_cast<uint8_t>(row[bit / 8]) & ~(mask << shift)) |
                                         (v << shift));
      }
    }
    rows.push_back(row);
  }
  // Only the data loses a row; the header below still gives the full height.
  if (im.drop_last_row) rows.pop_back();
  // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1: one-bit grey
  // gives 1 * 1 / 8 = 0, raised to 1. RGBA at 16 bits gives 8.
  const size_t bpp = std::max<size_t>(1, Channels(im.color) * im.depth / 8);
  std::string header = Be32(im.width) + Be32(im.height);
  header += {static_cast<char>(im.depth), static_cast<char>(im.color), 0, 0,
             static_cast<char>(im.interlace)};
  std::string png = "\x89PNG\r\n\x1a\n";
  png += Chunk("IHDR", header);
  // The extra chunk arrives already framed and goes between the header and the palette, a place
  // where gAMA is allowed.
  png += im.extra_chunk;
  if (!im.palette.empty()) png += Chunk("PLTE", im.palette);
  if (!im.trns.empty()) png += Chunk("tRNS", im.trns);
  // The tail is added before compression, so the compressed stream itself stays valid and just
  // inflates to more bytes than the rows need.
  const std::string data = Compress(FilteredRows(rows, bpp) + im.idat_tail);
  // Two chunks, as encoders that write in blocks do.
  png += Chunk("IDAT", data.substr(0, data.size() / 2));
  png += Chunk("IDAT", data.substr(data.size() / 2));
  png += Chunk("IEND", "");
  return png;
}

std::string Palette(size_t entries) {
  std::string p;
  for (size_t i = 0; i < entries; ++i) {
    // The steps wrap within a byte, which keeps the colours varied for long palettes: entry 7 has
    // red 259 - 256 = 3.
    p += {static_cast<char>(i * 37), static_cast<char>(255 - i * 11), static_cast<char>(i * 5)};
  }
  return p;
}

// The other fields keep their defaults, so each image made here is 23 x 11, not interlaced and
// undamaged until a test changes it.
Image Make(uint8_t color, uint8_t depth, std::string palette = {}, std::string trns = {}) {
  Image im;
  im.color = color;
  im.depth = depth;
  im.palette = std::move(palette);
  im.trns = std::move(trns);
  return im;
}

// Builds a string that may hold zero bytes, at which a plain string literal passed as a char
// pointer would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// --- the cases -----------------------------------------------------------------
TEST(PngDecoderTest, ReadsEveryShippedSkinImageAsTheSystemCodecDoes) {
  // The packed skin is taken from the build folder, so the test needs this variable set and the
  // skin archive built beforehand.
  const char* build = getenv("VX_BUILD_DIR");
  ASSERT_TRUE(build);
  const std::string zip_path = std::string(build) + "/skin/skin.zip";
  unzFile zip = unzOpen64(zip_path.c_str());
  ASSERT_TRUE(zip) << zip_path;
  int images = 0;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    char name[512];
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    const std::string entry = name;
    // The length test must come first: for a name shorter than 4 characters the subtraction would
    // wrap and compare would throw. The match is case-sensitive.
    if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".png") != 0) continue;
    std::string bytes(static_cast<size_t>(info.uncompressed_size), '\0');
    ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    ASSERT_EQ(unzReadCurrentFile(zip, &bytes[0], static_cast<unsigned>(bytes.size())),
              static_cast<int>(bytes.size()));
    unzCloseCurrentFile(zip);
    ExpectSameAsSystemCodec(bytes, entry);
    // And the premultiplied form the skin keeps, pixel for pixel.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    auto image = ui::SkinImage::Decode(std::vector<uint8_t>(data, data + bytes.size()));
    ASSERT_TRUE(image) << entry;
    // Exact equality also checks the rounding of the premultiplication, not just the decoding
    // before it.
    EXPECT_EQ(toolkit_test::ReadPixels(image->bitmap(), PixelFormat32bppPARGB),
              SystemPremultiplied(bytes))
        << entry;
    ++images;
  }
  unzClose(zip);
  // Without this an archive with no PNG entries would pass, having compared nothing.
  EXPECT_GT(images, 0);
}

TEST(PngDecoderTest, ReadsEachColourTypeDepthAndFilterAsTheSystemCodecDoes) {
  // The tRNS bodies differ by colour type: a grey or RGB image names one transparent colour in
  // two-byte samples, so 0, 0x5C is grey 92, while a palette image lists one alpha per entry. The
  // five alphas given for 200 entries leave the other 195 opaque.
  const Image cases[] = {
      Make(0, 1),
      Make(0, 2),
      Make(0, 4),
      Make(0, 8),
      Make(0, 8, {}, Bytes({0, 0x5C})),  // one grey level transparent
      Make(2, 8),
      Make(2, 8, {}, Bytes({0, 0x10, 0, 0x20, 0, 0x30})),
      Make(3, 1, Palette(2)),
      Make(3, 2, Palette(3)),
      Make(3, 4, Palette(16)),
      Make(3, 8, Palette(200), Bytes({0, 80, 160, 255, 7})),  // shorter than the palette
      Make(4, 8),
      Make(6, 8),
  };
  for (const Image& im : cases) {
    ExpectSameAsSystemCodec(Encode(im), "colour " + std::to_string(im.color) + " depth " +
                                            std::to_string(im.depth) +
                                            (im.trns.empty() ? "" : " tRNS"));
  }
}

TEST(PngDecoderTest, LeavesDamagedAndForeignFormsAlone) {
  struct Case {
    const char* what;
    std::string png;
    bool system_codec_reads;  // then the skin still gets the image, from that codec
  };
  // Each bad file below departs from a plain 8-bit RGBA or palette image in one respect, so a
  // refusal points to one rule.
  Image sixteen = Make(6, 16);
  Image interlaced = Make(6, 8);
  interlaced.interlace = 1;
  Image gamma = Make(6, 8);
  gamma.extra_chunk = Chunk("gAMA", Be32(45455));
  Image unknown_critical = Make(6, 8);
  // In PNG an upper-case first letter marks a chunk as critical, meaning a reader that does not
  // know it must not show the image.
  unknown_critical.extra_chunk = Chunk("ZZZZ", "x");
  Image short_data = Make(6, 8);
  short_data.drop_last_row = true;
  Image long_data = Make(6, 8);
  // A row here takes 1 + 23 * 4 = 93 bytes, so 40 more are less than one further row.
  long_data.idat_tail = std::string(40, '\0');
  Image past_palette = Make(3, 8, Palette(4));
  // Pixels now use indices up to 199, while the palette defines only 0 to 3.
  past_palette.indices = 200;
  std::string bad_crc = Encode(Make(6, 8));
  // The end chunk is the last 12 bytes and the checksum of the IDAT the 4 before it, so 20 back
  // falls in the final 4 data bytes. Those are the zlib stream's own checksum; the compressed rows
  // stay intact.
  bad_crc[bad_crc.size() - 20] ^= 1;  // inside the last IDAT
  // Cutting 12 bytes from this one below removes exactly the empty end chunk and leaves all image
  // data in place.
  const std::string whole = Encode(Make(6, 8));

  const Case cases[] = {
      {"16-bit samples", Encode(sixteen), true},
      {"gamma chunk", Encode(gamma), true},
      {"interlaced", Encode(interlaced), false},
      {"unknown critical chunk", Encode(unknown_critical), false},
      {"data a row short", Encode(short_data), false},
      {"data past the last row", Encode(long_data), false},
      {"index past the palette", Encode(past_palette), false},
      {"checksum wrong", bad_crc, false},
      {"cut before the end chunk", whole.substr(0, whole.size() - 12), false},
      {"not a PNG", "GIF89a" + std::string(40, '\0'), false},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const uint8_t*>(c.png.data());
    EXPECT_FALSE(ui::DecodePng(data, c.png.size())) << c.what;
    if (c.system_codec_reads) {
      // The skin loader is wider than the reader: a file the reader declines must still load when
      // the system codec can take it.
      EXPECT_TRUE(ui::SkinImage::Decode(std::vector<uint8_t>(data, data + c.png.size()))) << c.what;
    }
  }
}

}  // namespace
