// Shared fixtures of the toolkit tests: a stored-zip builder, a fixed-width
// skin context and GDI+ start-up.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/render/skin_image.h"

namespace Gdiplus {
class Bitmap;
}

namespace toolkit_test {

// A zip archive of stored (uncompressed) entries, built in memory.
std::vector<uint8_t> MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

// Every pixel of `bitmap`, rows top to bottom, read in `pixel_format` (a GDI+
// PixelFormat, e.g. PixelFormat32bppARGB); empty when it cannot be read.
std::vector<uint32_t> ReadPixels(Gdiplus::Bitmap* bitmap, int pixel_format);

// A solid 32-bit ARGB image; `cells` paints w x h blocks of the colours row by row.
std::shared_ptr<ui::SkinImage> MakeImage(int width, int height, unsigned argb);
std::shared_ptr<ui::SkinImage> MakeGridImage(int cell, int columns, int rows,
                                             const std::vector<unsigned>& colours);

// Text is 7 pixels per character and 16 pixels per line; images and colours
// come from maps the test fills.
class FixedSkinContext : public ui::SkinContext {
 public:
  ui::UiSize MeasureText(const std::wstring& text, const std::wstring& font_id, unsigned style,
                         int max_width) override;
  std::shared_ptr<ui::SkinImage> LoadImage(const std::wstring& file) override;
  unsigned GetColor(const std::wstring& name) override;
  const ui::FontInfo* GetFont(const std::wstring& id) override;

  std::map<std::wstring, std::shared_ptr<ui::SkinImage>> images;
  std::map<std::wstring, unsigned> colours;
};

// Builds the control tree of the controls in `xml` (placed in a Window
// element); returns the first control, without a window.
std::unique_ptr<ui::Control> BuildTree(const std::wstring& xml);

// Lays a tree out in a rectangle.
void Arrange(ui::Control& root, const ui::UiRect& rect, ui::SkinContext& ctx);

// Finds a control by name in a tree without a window (last in index order).
ui::Control* Find(ui::Control& root, const std::wstring& name);

}  // namespace toolkit_test
