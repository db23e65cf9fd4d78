// Pixel checks of controls painted onto an ARGB surface.
#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/progress.h"
#include "toolkit/layout/nine_grid.h"
#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/skin_image.h"
#include "toolkit/render/surface.h"

namespace {

using toolkit_test::BuildTree;
using toolkit_test::Find;
using toolkit_test::FixedSkinContext;
using ui::UiRect;

// Premultiplied pixel of an opaque colour.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Keeps the control tree alive next to the surface it was painted on. Both sit on the heap, so
// moving a Rendered does not move the surface.
struct Rendered {
  std::unique_ptr<ui::Control> root;
  std::unique_ptr<ui::Surface> surface;
  uint32_t At(int x, int y) const { return surface->PixelAt(x, y); }
};

// Runs the whole path once: build the tree, lay it out over the full surface, paint it. Arrange
// has to come before Paint, which is given no rectangle of its own. A layout that yields no tree
// is replaced by a bare Control, so a bad layout shows up as wrong pixels instead of a null
// dereference.
Rendered Render(const std::wstring& xml, FixedSkinContext& ctx, int width, int height) {
  Rendered r;
  r.root = BuildTree(xml);
  if (!r.root) r.root = std::make_unique<ui::Control>();
  r.surface = std::make_unique<ui::Surface>(width, height);
  r.root->Arrange({0, 0, width, height}, ctx);
  ui::Painter painter(*r.surface);
  r.root->Paint(painter, ctx);
  return r;
}

// The three helpers pick one byte of a 0xAARRGGBB pixel: for 0x80402010, Alpha gives 128, Red 64
// and Green 32.
int Alpha(uint32_t pixel) { return static_cast<int>(pixel >> 24); }
int Green(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
int Red(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }

TEST(NineGridTest, CellsKeepCornersAndStretchEdges) {
  // The borders are left 5, top 6, right 7, bottom 8. In the destination the columns therefore cut
  // at 10, 15, 103 (110 - 7) and 110, and the rows at 10, 16, 62 (70 - 8) and 70. Cells come row
  // by row, so index 2 is top right, 4 the centre and 8 bottom right.
  auto cells = ui::NineGridCells({0, 0, 30, 30}, {10, 10, 110, 70}, {5, 6, 7, 8});
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[0].dest, (UiRect{10, 10, 15, 16}));    // top left, unscaled
  EXPECT_EQ(cells[2].src, (UiRect{23, 0, 30, 6}));       // top right source
  EXPECT_EQ(cells[2].dest, (UiRect{103, 10, 110, 16}));  // top right, unscaled
  EXPECT_EQ(cells[4].dest, (UiRect{15, 16, 103, 62}));   // centre, stretched
  EXPECT_TRUE(cells[4].centre);
  EXPECT_EQ(cells[8].dest, (UiRect{103, 62, 110, 70}));
  // Without borders the edge and corner cells have no area, which leaves the centre as the single
  // cell.
  EXPECT_EQ(ui::NineGridCells({0, 0, 30, 30}, {0, 0, 10, 10}, {}).size(), 1u);
  // Zero-width borders leave out the empty cells.
  EXPECT_EQ(ui::NineGridCells({0, 0, 94, 38}, {0, 0, 10, 80}, {0, 8, 0, 8}).size(), 3u);
}

TEST(RenderTest, NineGridDrawsEachCellOfTheSource) {
  FixedSkinContext ctx;
  // 3 x 3 cells of 10 pixels, each its own colour.
  const std::vector<unsigned> colours = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, kGreen,
                                         0xFF000006, 0xFF000007, 0xFF000008, 0xFF000009};
  ctx.images[L"grid.png"] = toolkit_test::MakeGridImage(10, 3, 3, colours);
  // Corners of 10 on a 100 x 60 control put the cuts at x = 10 and 90 and at y = 10 and 50. The
  // points below sit on both sides of those cuts: (9,9) is the last pixel of the top left cell,
  // (10,10) and (89,49) are opposite corners of the centre, and (90,50) starts the bottom right
  // cell. Exact equality also proves that stretching mixes in nothing from a neighbouring cell.
  auto r = Render(L"<Control bkimage=\"file='grid.png' corner='10,10,10,10'\"/>", ctx, 100, 60);
  EXPECT_EQ(r.At(0, 0), 0xFF000001u);
  EXPECT_EQ(r.At(9, 9), 0xFF000001u);
  EXPECT_EQ(r.At(50, 0), 0xFF000002u);
  EXPECT_EQ(r.At(99, 0), 0xFF000003u);
  EXPECT_EQ(r.At(0, 30), 0xFF000004u);
  EXPECT_EQ(r.At(50, 30), kGreen);
  EXPECT_EQ(r.At(10, 10), kGreen);
  EXPECT_EQ(r.At(89, 49), kGreen);
  EXPECT_EQ(r.At(99, 30), 0xFF000006u);
  EXPECT_EQ(r.At(0, 59), 0xFF000007u);
  EXPECT_EQ(r.At(50, 59), 0xFF000008u);
  EXPECT_EQ(r.At(90, 50), 0xFF000009u);
}

TEST(RenderTest, SourceDestAndFade) {
  FixedSkinContext ctx;
  ctx.images[L"two.png"] = toolkit_test::MakeGridImage(10, 1, 2, {kRed, kBlue});
  // The first control takes the lower, blue cell and draws it at 5..15. Right and bottom are
  // exclusive, so (14,14) is painted and (15,15) is not. The second control spans x = 40..80 and
  // has no dest, so its red cell covers (60,20).
  auto r = Render(
      L"<HBox><Control width=\"40\" bkimage=\"file='two.png' source='0,10,10,20' "
      L"dest='5,5,15,15'\"/><Control width=\"40\" bkimage=\"file='two.png' source='0,0,10,10' "
      L"fade='128'\"/></HBox>",
      ctx, 80, 40);
  EXPECT_EQ(r.At(4, 4), 0u);
  EXPECT_EQ(r.At(5, 5), kBlue);
  EXPECT_EQ(r.At(14, 14), kBlue);
  EXPECT_EQ(r.At(15, 15), 0u);
  // A fade of 128 over an empty surface leaves alpha near 128, and full red is scaled down with
  // it. The tolerance allows for rounding.
  const uint32_t faded = r.At(60, 20);
  EXPECT_NEAR(Alpha(faded), 128, 2);
  EXPECT_NEAR(Red(faded), 128, 2);  // premultiplied
}

TEST(RenderTest, ColoursKeepTheirAlphaAndZeroDrawsNothing) {
  FixedSkinContext ctx;
  // "none" has zero alpha but non-zero colour bytes, so a fill that ignored alpha would leave
  // 0x00333333 behind instead of 0.
  ctx.colours = {{L"half", 0x80000000}, {L"none", 0x00333333}, {L"white", 0xFFFFFFFF}};
  // Each control is 10 wide and sampled in its middle. The leading blanks of "  white" must not
  // stop the colour from being found, and a name missing from the map paints nothing.
  auto r = Render(
      L"<HBox><Control width=\"10\" bkcolor=\"half\"/><Control width=\"10\" bkcolor=\"none\"/>"
      L"<Control width=\"10\" bkcolor=\"  white\"/><Control width=\"10\" bkcolor=\"unknown\"/>"
      L"</HBox>",
      ctx, 40, 10);
  EXPECT_EQ(r.At(5, 5), 0x80000000u);
  EXPECT_EQ(r.At(15, 5), 0u);
  EXPECT_EQ(r.At(25, 5), 0xFFFFFFFFu);
  EXPECT_EQ(r.At(35, 5), 0u);
}

TEST(RenderTest, HiddenChildTakesNoSpaceAndLaterSiblingsCoverEarlierOnes) {
  FixedSkinContext ctx;
  ctx.colours = {{L"red", kRed}, {L"green", kGreen}, {L"blue", kBlue}};
  // If the hidden red control kept its 10 pixels, green would start at y = 10. Instead it fills y
  // = 0..9, and the blue 5 x 5 box, the later child of the Box, lies over its top left corner.
  auto r = Render(
      L"<Box><VBox><Control height=\"10\" bkcolor=\"red\" visible=\"false\"/>"
      L"<Control height=\"10\" bkcolor=\"green\"/></VBox>"
      L"<Control width=\"5\" height=\"5\" bkcolor=\"blue\"/></Box>",
      ctx, 20, 20);
  EXPECT_EQ(r.At(2, 2), kBlue);
  EXPECT_EQ(r.At(10, 2), kGreen);
  EXPECT_EQ(r.At(10, 9), kGreen);
  EXPECT_EQ(r.At(10, 10), 0u);
}

TEST(RenderTest, RoundCornersClipAndBordersFollowThem) {
  FixedSkinContext ctx;
  ctx.colours = {{L"red", kRed}, {L"blue", kBlue}};
  // The four controls start at x = 0, 40, 80 and 120. Border sizes read left, top, right, bottom,
  // so "0,3,0,0" paints rows 0 to 2 and nothing at the left edge. A border lies inside its
  // control: size 2 covers columns 40 and 41, and (79,39) is still blue.
  auto r = Render(
      L"<HBox><Control width=\"40\" bkcolor=\"red\" borderround=\"12,12\"/>"
      L"<Control width=\"40\" bordersize=\"2\" bordercolor=\"blue\"/>"
      L"<Control width=\"40\" bordersize=\"1\"/>"
      L"<Control width=\"40\" bordersize=\"0,3,0,0\" bordercolor=\"blue\"/></HBox>",
      ctx, 160, 40);
  EXPECT_EQ(r.At(0, 0), 0u);
  EXPECT_EQ(r.At(20, 20), kRed);
  EXPECT_EQ(r.At(20, 0), kRed);
  EXPECT_EQ(r.At(40, 20), kBlue);
  EXPECT_EQ(r.At(41, 20), kBlue);
  EXPECT_EQ(r.At(42, 20), 0u);
  EXPECT_EQ(r.At(79, 39), kBlue);
  EXPECT_EQ(r.At(80, 0), 0u);  // a border without colour draws nothing
  EXPECT_EQ(r.At(130, 2), kBlue);
  EXPECT_EQ(r.At(130, 3), 0u);
  EXPECT_EQ(r.At(120, 20), 0u);
}

TEST(RenderTest, HotImageFadesInOverTheNormalOne) {
  FixedSkinContext ctx;
  ctx.images[L"n.png"] = toolkit_test::MakeImage(10, 10, kRed);
  ctx.images[L"h.png"] = toolkit_test::MakeImage(10, 10, kGreen);
  auto root = BuildTree(
      L"<HBox><Button name=\"b\" width=\"10\" height=\"10\" "
      L"normalimage=\"n.png\" hotimage=\"h.png\"/></HBox>");
  ui::Control* button = Find(*root, L"b");
  root->Arrange({0, 0, 10, 10}, ctx);
  // Every call paints onto a new surface, so no pixel of an earlier frame can be left under the
  // fade.
  auto paint = [&] {
    ui::Surface surface(10, 10);
    ui::Painter painter(surface);
    root->Paint(painter, ctx);
    return surface.PixelAt(5, 5);
  };
  EXPECT_EQ(paint(), kRed);
  // The state changes at once, while the picture follows only through Tick. The first Tick after
  // the change sets the start time, so the frame at 1000 is still fully red.
  button->OnMouseEnter();
  EXPECT_EQ(button->GetState(), ui::ControlState::kHot);
  EXPECT_TRUE(root->Tick(1000));  // the fade starts
  EXPECT_EQ(paint(), kRed);
  // 125 of 250 ms have passed: the hot image lies at about half opacity over the opaque red one.
  // Tick returns true while the fade runs and false once it has ended.
  EXPECT_TRUE(root->Tick(1125));  // half way
  const uint32_t half = paint();
  EXPECT_NEAR(Green(half), 127, 3);
  EXPECT_NEAR(Red(half), 128, 3);
  EXPECT_FALSE(root->Tick(1250));
  EXPECT_EQ(paint(), kGreen);
  button->OnMouseLeave();  // and back out
  // The idle time since 1250 does not count, because this Tick starts the fade out. At 2200 it is
  // 200 / 250 = 80 % done, leaving 20 % of 255 = 51 green; 2300 is past its end.
  root->Tick(2000);
  root->Tick(2200);
  EXPECT_NEAR(Green(paint()), 51, 3);
  root->Tick(2300);
  EXPECT_EQ(paint(), kRed);
}

TEST(RenderTest, CheckBoxDrawsItsSelectedImageAndClipsTextToItself) {
  FixedSkinContext ctx;
  ctx.images[L"c.png"] = toolkit_test::MakeGridImage(16, 1, 2, {kRed, kGreen});
  ctx.colours = {{L"textdefaultcolor", 0xFF333333}};
  // The left text padding of 18 is wider than the 16-pixel image, so text that escaped the clip
  // would land in the columns the loop below scans.
  auto r = Render(
      L"<HBox><CheckBox name=\"opt\" height=\"16\" selected=\"true\" text=\"WWWW\" align=\"left\" "
      L"textpadding=\"18,0,0,0\" normalimage=\"file='c.png' source='0,0,16,16' dest='0,0,16,16'\" "
      L"selectednormalimage=\"file='c.png' source='0,16,16,32' dest='0,0,16,16'\"/></HBox>",
      ctx, 60, 16);
  EXPECT_EQ(r.At(8, 8), kGreen);
  for (int y = 0; y < 16; ++y) {
    // ASSERT stops at the first stray pixel, so one failure does not produce hundreds of messages.
    for (int x = 16; x < 60; ++x) ASSERT_EQ(r.At(x, y), 0u) << x << "," << y;
  }
}

TEST(RenderTest, ProgressFillsItsValueWithTheProgressImage) {
  FixedSkinContext ctx;
  ctx.images[L"bk.png"] = toolkit_test::MakeImage(76, 12, kBlue);
  ctx.images[L"fg.png"] = toolkit_test::MakeImage(76, 12, kGreen);
  // 37 % of 490 is 181.3, cut to 181 whole pixels: column 180 is the last green one and 181 shows
  // the background image.
  auto r = Render(
      L"<VBox><Progress width=\"490\" height=\"10\" value=\"37\" "
      L"bkimage=\"file='bk.png' corner='6,2,6,2'\" "
      L"progressimage=\"file='fg.png' corner='6,2,6,2'\"/></VBox>",
      ctx, 490, 10);
  EXPECT_EQ(r.At(0, 5), kGreen);
  EXPECT_EQ(r.At(180, 5), kGreen);
  EXPECT_EQ(r.At(181, 5), kBlue);
  EXPECT_EQ(r.At(489, 5), kBlue);
}

}  // namespace

// Decoded images drawn at their own size take a copy where the library would
// blend; what lands on the surface must not differ.
TEST(RenderTest, OpaqueCopiesMatchTheLibrarysDrawing) {
  constexpr int kSize = 16;
  std::vector<uint32_t> opaque(kSize * kSize);
  // The odd multiplier gives each pixel a different colour, so a copy shifted by one pixel is
  // noticed. From i = 85 on the product spills into the top byte, but the OR keeps alpha at 0xFF.
  for (int i = 0; i < kSize * kSize; ++i) opaque[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507);
  std::vector<uint32_t> translucent = opaque;
  translucent[5 * kSize + 6] = 0x80402010u;  // one half-transparent pixel

  // Source and destination have the same size in each case, so nothing is scaled; the cases differ
  // in clipping, opacity and rounding.
  const struct {
    const char* what;
    const std::vector<uint32_t>* pixels;
    UiRect dest, src, area;
    ui::UiSize round;
  } cases[] = {
      {"whole", &opaque, {2, 3, 18, 19}, {0, 0, 16, 16}, {0, 0, 24, 24}, {}},
      {"a part of the source, clipped by the area", &opaque, {4, 4, 12, 10}, {3, 5, 11, 11},
       {6, 0, 24, 7}, {}},
      {"cut by the surface's edge", &opaque, {18, 18, 34, 34}, {0, 0, 16, 16}, {0, 0, 24, 24}, {}},
      {"with a translucent pixel", &translucent, {2, 3, 18, 19}, {0, 0, 16, 16}, {0, 0, 24, 24},
       {}},
      {"inside rounded corners", &opaque, {2, 3, 18, 19}, {0, 0, 16, 16}, {0, 0, 24, 24}, {6, 6}},
  };
  for (const auto& c : cases) {
    ui::SkinImage decoded(*c.pixels, kSize, kSize);
    // The same pixels as a library bitmap, which is always drawn by the library.
    auto copy = std::make_unique<Gdiplus::Bitmap>(kSize, kSize, PixelFormat32bppPARGB);
    Gdiplus::Rect all(0, 0, kSize, kSize);
    Gdiplus::BitmapData data{};
    ASSERT_EQ(copy->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data),
              Gdiplus::Ok);
    for (int y = 0; y < kSize; ++y) {
      // Stride counts bytes and need not equal the row width, so each row's address is worked out
      // on a byte pointer.
      std::copy(c.pixels->begin() + y * kSize, c.pixels->begin() + (y + 1) * kSize,
                reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride));
    }
    // The bitmap must be unlocked before it is handed over and drawn.
    copy->UnlockBits(&data);
    ui::SkinImage library(std::move(copy));

    std::vector<uint32_t> drawn[2];
    int i = 0;
    for (ui::SkinImage* image : {&decoded, &library}) {
      ui::Surface surface(24, 24);
      {
        // The inner scope ends the painter before the surface's pixels are read.
        ui::Painter painter(surface, c.area);
        // An opaque background makes blending visible: under the half-transparent pixel, red
        // becomes about 64 + 32 * 127 / 255 = 80, where a plain copy would leave 64.
        painter.FillRect({0, 0, 24, 24}, 0xFF204060u);  // something to cover
        painter.PushClip({1, 1, 22, 22}, c.round);
        painter.DrawImageCell(*image, c.dest, c.src, 255, false, false);
        painter.PopClip();
      }
      drawn[i++].assign(surface.pixels(), surface.pixels() + 24 * 24);
    }
    // Compares the whole surface, so painting outside the clip fails as well.
    EXPECT_EQ(drawn[0], drawn[1]) << c.what;
  }
}

TEST(RenderTest, StretchedPartsMatchTheLibrarysResampling) {
  // 12 x 12 premultiplied pixels: a half-transparent 8 x 8 centre of one
  // colour inside a border of varied ones.
  std::vector<uint32_t> pixels(144);
  // The largest product, 143 * 0x010203, stays below 24 bits, so alpha is untouched.
  for (int i = 0; i < 144; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  for (int y = 2; y < 10; ++y) {
    for (int x = 2; x < 10; ++x) pixels[y * 12 + x] = 0x57000A15u;  // a = 87
  }
  ui::SkinImage decoded(pixels, 12, 12);
  // The same pixels as a library bitmap, which always resamples.
  auto copy = std::make_unique<Gdiplus::Bitmap>(12, 12, PixelFormat32bppPARGB);
  Gdiplus::Rect all(0, 0, 12, 12);
  Gdiplus::BitmapData data{};
  ASSERT_EQ(copy->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data),
            Gdiplus::Ok);
  for (int y = 0; y < 12; ++y) {
    std::copy(pixels.begin() + y * 12, pixels.begin() + y * 12 + 12,
              reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride));
  }
  copy->UnlockBits(&data);
  ui::SkinImage library(std::move(copy));

  // The centre covers 2..10 both ways. The last case starts at column 1, and that single border
  // column is enough to make the part varied.
  const struct {
    UiRect src;
    int width, height;
  } cases[] = {
      {{2, 2, 10, 10}, 568, 368},                          // one colour: filled
      {{3, 4, 5, 9}, 7, 300},     {{2, 2, 10, 10}, 8, 8},  // one colour at its own size
      {{0, 0, 12, 12}, 50, 31},                            // varied: resampled
      {{1, 2, 10, 10}, 40, 40},
  };
  for (const auto& c : cases) {
    Gdiplus::Bitmap* fast = decoded.Stretched(c.src, c.width, c.height);
    Gdiplus::Bitmap* slow = library.Stretched(c.src, c.width, c.height);
    ASSERT_TRUE(fast && slow);
    // Both bitmaps are read in the same non-premultiplied format, so the comparison also covers
    // how the translucent colour converts back.
    EXPECT_EQ(toolkit_test::ReadPixels(fast, PixelFormat32bppARGB),
              toolkit_test::ReadPixels(slow, PixelFormat32bppARGB))
        << c.src.left << "," << c.src.top << " " << c.width << "x" << c.height;
  }
}
