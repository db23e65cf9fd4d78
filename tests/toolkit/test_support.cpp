/*
 * Builds test inputs in memory: zip bytes, solid or tiled skin images, a skin context with fixed
 * metrics, and control trees from XML. Code that makes or reads bitmaps needs GDI+ started first.
 * A tree is built, then arranged against a context, and its controls are looked up by name; the
 * lookup returns plain pointers into the tree, so the caller must keep the root alive.
 */
#include "test_support.h"

#include <zlib.h>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/window/layout_builder.h"
#include "toolkit/xml/xml_document.h"

namespace toolkit_test {

namespace {

// Writes the low byte first and drops bits above 16: 0x12345 becomes 45 23.
void Put16(std::string* out, unsigned v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
void Put32(std::string* out, unsigned long v) {
  Put16(out, v & 0xFFFF);
  Put16(out, (v >> 16) & 0xFFFF);
}

}  // namespace

// Each entry goes into two buffers, header plus data in one and its directory record in the other,
// because the directory must follow all the data. Name lengths and the entry count must fit 16
// bits.
std::vector<uint8_t> MakeStoredZip(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string body;
  std::string directory;
  for (const auto& [name, data] : entries) {
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Taken before the header is appended, so it points at it. After a first entry "a" holding
    // "hi", the second offset is 30 + 1 + 2 = 33.
    const unsigned long offset = body.size();
    Put32(&body, 0x04034b50);
    Put16(&body, 10);  // version needed
    Put16(&body, 0);   // flags
    Put16(&body, 0);   // stored
    Put16(&body, 0);
    Put16(&body, 0);
    Put32(&body, crc);
    // Stored data has equal packed and unpacked sizes, hence the same value twice.
    Put32(&body, data.size());
    Put32(&body, data.size());
    Put16(&body, static_cast<unsigned>(name.size()));
    Put16(&body, 0);
    body += name;
    body += data;

    Put32(&directory, 0x02014b50);
    Put16(&directory, 20);
    Put16(&directory, 10);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put32(&directory, crc);
    Put32(&directory, data.size());
    Put32(&directory, data.size());
    Put16(&directory, static_cast<unsigned>(name.size()));
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put32(&directory, 0);
    Put32(&directory, offset);
    directory += name;
  }
  std::string zip = body + directory;
  // The directory starts where the body ends, so body.size() is its offset. With no entries the
  // archive is this 22-byte record alone.
  Put32(&zip, 0x06054b50);
  Put16(&zip, 0);
  Put16(&zip, 0);
  Put16(&zip, static_cast<unsigned>(entries.size()));
  Put16(&zip, static_cast<unsigned>(entries.size()));
  Put32(&zip, directory.size());
  Put32(&zip, body.size());
  Put16(&zip, 0);
  return std::vector<uint8_t>(zip.begin(), zip.end());
}

std::shared_ptr<ui::SkinImage> MakeGridImage(int cell, int columns, int rows,
                                             const std::vector<unsigned>& colours) {
  auto bitmap =
      std::make_unique<Gdiplus::Bitmap>(cell * columns, cell * rows, PixelFormat32bppARGB);
  for (int y = 0; y < cell * rows; ++y) {
    for (int x = 0; x < cell * columns; ++x) {
      // Integer division picks the cell: with cell 4 and 3 columns, pixel (9, 5) uses index 1 * 3
      // + 2 = 5. The vector needs columns * rows entries.
      const unsigned argb = colours[(y / cell) * columns + x / cell];
      bitmap->SetPixel(x, y, Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)));
    }
  }
  return std::make_shared<ui::SkinImage>(std::move(bitmap));
}

std::vector<uint32_t> ReadPixels(Gdiplus::Bitmap* bitmap, int pixel_format) {
  std::vector<uint32_t> pixels;
  const int width = static_cast<int>(bitmap->GetWidth());
  const int height = static_cast<int>(bitmap->GetHeight());
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data{};
  if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, pixel_format, &data) != Gdiplus::Ok) {
    return pixels;
  }
  for (int y = 0; y < height; ++y) {
    // Stride counts bytes, so the row is located before the cast to 32-bit pixels; the format must
    // therefore have 32 bits per pixel.
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    pixels.insert(pixels.end(), row, row + width);
  }
  bitmap->UnlockBits(&data);
  return pixels;
}

std::shared_ptr<ui::SkinImage> MakeImage(int width, int height, unsigned argb) {
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  {
    // The inner scope ends the Graphics before the bitmap is moved away.
    Gdiplus::Graphics g(bitmap.get());
    g.Clear(Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)));
  }
  return std::make_shared<ui::SkinImage>(std::move(bitmap));
}

// Ignores max_width, so only a newline breaks a line: "ab\ncde" measures 21 x 32.
ui::UiSize FixedSkinContext::MeasureText(const std::wstring& text, const std::wstring&, unsigned,
                                         int) {
  if (text.empty()) return {0, 0};
  int lines = 1;
  int widest = 0;
  int current = 0;
  for (wchar_t c : text) {
    if (c == L'\n') {
      ++lines;
      current = 0;
    } else {
      widest = std::max(widest, ++current);
    }
  }
  return {widest * 7, lines * 16};
}

std::shared_ptr<ui::SkinImage> FixedSkinContext::LoadImage(const std::wstring& file) {
  auto it = images.find(file);
  return it == images.end() ? nullptr : it->second;
}

// An unknown name gives 0, the same as a stored 0.
unsigned FixedSkinContext::GetColor(const std::wstring& name) {
  auto it = colours.find(name);
  return it == colours.end() ? 0 : it->second;
}

const ui::FontInfo* FixedSkinContext::GetFont(const std::wstring&) { return nullptr; }

// The wrapper lets `xml` hold sibling elements and still have one root. Returns null when parsing
// fails.
std::unique_ptr<ui::Control> BuildTree(const std::wstring& xml) {
  ui::XmlDocument doc;
  if (!doc.Parse(L"<Window>" + xml + L"</Window>")) return nullptr;
  return ui::BuildLayoutTree(*doc.root(), [](const std::wstring&) { return std::wstring(); }).root;
}

void Arrange(ui::Control& root, const ui::UiRect& rect, ui::SkinContext& ctx) {
  root.Arrange(rect, ctx);
}

ui::Control* Find(ui::Control& root, const std::wstring& name) {
  auto index = ui::BuildNameIndex(root);
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace toolkit_test
