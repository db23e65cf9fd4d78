#include "toolkit/render/painter.h"

#include <algorithm>
#include <cstring>

#include "toolkit/attr/text_style.h"
#include "toolkit/layout/nine_grid.h"
#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/skin_image.h"
#include "toolkit/render/surface.h"
#include "toolkit/skin/skin_resources.h"

namespace ui {

namespace {

Gdiplus::Color ToColor(unsigned argb) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)); }

// cx and cy are the full width and height of the corner ellipse, not radii: 10 by 10 gives a
// corner of radius 5. The arcs run clockwise from the top left; GDI+ joins them with straight
// lines and CloseFigure adds the left edge.
void AddRoundRect(Gdiplus::GraphicsPath* path, Gdiplus::RectF r, float cx, float cy) {
  path->AddArc(r.X, r.Y, cx, cy, 180, 90);
  path->AddArc(r.X + r.Width - cx, r.Y, cx, cy, 270, 90);
  path->AddArc(r.X + r.Width - cx, r.Y + r.Height - cy, cx, cy, 0, 90);
  path->AddArc(r.X, r.Y + r.Height - cy, cx, cy, 90, 90);
  path->CloseFigure();
}

// Makes the GDI+ font on first use and keeps it in the record, which owns it; callers must not
// delete the result. A failed attempt is not remembered, so the next call tries again.
Gdiplus::Font* DrawingFont(const FontInfo* font, HDC dc) {
  if (!font) return nullptr;
  if (!font->gdiplus_font) {
    auto* made = new Gdiplus::Font(dc, &font->logfont);
    if (made->GetLastStatus() != Gdiplus::Ok) {
      delete made;
      return nullptr;
    }
    // The record holds the font as void, so the deleter has to restore the type for the destructor
    // to run.
    const_cast<FontInfo*>(font)->gdiplus_font =
        std::shared_ptr<void>(made, [](void* p) { delete static_cast<Gdiplus::Font*>(p); });
  }
  return static_cast<Gdiplus::Font*>(font->gdiplus_font.get());
}

}  // namespace

// One string format for drawing and measuring, so that sizes match.
void MakeStringFormat(Gdiplus::StringFormat* format, unsigned style) {
  // Centre wins when both the centre and the right bit are set, and likewise vertical centre over
  // bottom; with neither bit, text starts at the near edge.
  format->SetAlignment((style & kTextCenter)  ? Gdiplus::StringAlignmentCenter
                       : (style & kTextRight) ? Gdiplus::StringAlignmentFar
                                              : Gdiplus::StringAlignmentNear);
  format->SetLineAlignment((style & kTextVCenter)  ? Gdiplus::StringAlignmentCenter
                           : (style & kTextBottom) ? Gdiplus::StringAlignmentFar
                                                   : Gdiplus::StringAlignmentNear);
  // Added to the flags the format came with, not put in their place. Glyph parts that overhang the
  // layout rectangle stay visible; cutting is left to the painter's clip.
  INT flags = format->GetFormatFlags() | Gdiplus::StringFormatFlagsNoClip;
  if (style & kTextSingleLine) flags |= Gdiplus::StringFormatFlagsNoWrap;
  format->SetFormatFlags(flags);
  format->SetTrimming((style & kTextEndEllipsis) ? Gdiplus::StringTrimmingEllipsisCharacter
                                                 : Gdiplus::StringTrimmingNone);
}

// The fallback also serves a record whose own font could not be made. The result is still null
// when the fallback fails too, so callers have to check it.
Gdiplus::Font* FontForDrawing(const FontInfo* font, HDC dc) {
  if (Gdiplus::Font* f = DrawingFont(font, dc)) return f;
  // Unknown font id: the platform's default GUI font.
  static FontInfo fallback = [] {
    FontInfo info;
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(info.logfont), &info.logfont);
    return info;
  }();
  return DrawingFont(&fallback, dc);
}

Painter::Painter(Surface& surface) : Painter(surface, {0, 0, surface.width(), surface.height()}) {}

Painter::Painter(Surface& surface, const UiRect& area) : surface_(surface) {
  // GDI+ draws straight into the DIB's premultiplied pixels.
  auto* bitmap =
      new Gdiplus::Bitmap(surface.width(), surface.height(), surface.width() * 4,
                          PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(surface.pixels()));
  bitmap_.reset(bitmap);
  graphics_ = std::make_unique<Gdiplus::Graphics>(bitmap);
  graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  graphics_->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  graphics_->SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  const UiRect whole{0, 0, surface.width(), surface.height()};
  const UiRect clip = whole.Intersect(area);
  if (!(clip == whole)) {
    graphics_->SetClip(Gdiplus::Rect(clip.left, clip.top, clip.Width(), clip.Height()));
  }
  clip_rects_.push_back(clip);
  clip_is_rect_.push_back(true);
}

Painter::~Painter() {
  // The graphics object draws into the bitmap, so it has to go first.
  graphics_.reset();
  bitmap_.reset();
}

void Painter::PushClip(const UiRect& rect, UiSize round) {
  clip_states_.push_back(static_cast<int>(graphics_->Save()));
  const UiRect inside = clip_rects_.back().Intersect(rect);
  clip_rects_.push_back(inside);
  // Away from the corners the rounded outline is the rectangle itself; a plain
  // rectangle clips the same pixels and costs far less per drawing call.
  const bool near_corner =
      inside.Intersects({rect.left, rect.top, rect.left + round.cx, rect.top + round.cy}) ||
      inside.Intersects({rect.right - round.cx, rect.top, rect.right, rect.top + round.cy}) ||
      inside.Intersects({rect.left, rect.bottom - round.cy, rect.left + round.cx, rect.bottom}) ||
      inside.Intersects({rect.right - round.cx, rect.bottom - round.cy, rect.right, rect.bottom});
  clip_is_rect_.push_back(clip_is_rect_.back() && !(round.cx > 0 && round.cy > 0 && near_corner));
  if (round.cx > 0 && round.cy > 0 && near_corner) {
    Gdiplus::GraphicsPath path;
    AddRoundRect(
        &path,
        Gdiplus::RectF(static_cast<float>(rect.left), static_cast<float>(rect.top),
                       static_cast<float>(rect.Width()), static_cast<float>(rect.Height())),
        static_cast<float>(round.cx), static_cast<float>(round.cy));
    Gdiplus::Region region(&path);
    graphics_->IntersectClip(&region);
  } else {
    graphics_->IntersectClip(Gdiplus::Rect(rect.left, rect.top, rect.Width(), rect.Height()));
  }
}

void Painter::PopClip() {
  if (clip_states_.empty()) return;
  graphics_->Restore(static_cast<Gdiplus::GraphicsState>(clip_states_.back()));
  clip_states_.pop_back();
  clip_rects_.pop_back();
  clip_is_rect_.pop_back();
}

bool Painter::CopyOpaque(const SkinImage& image, const UiRect& dest, const UiRect& src) {
  if (!clip_is_rect_.back() || !image.pixels()) return false;
  const UiRect shown = dest.Intersect(clip_rects_.back());
  if (shown.IsEmpty()) return true;
  const int dx = src.left - dest.left;
  const int dy = src.top - dest.top;
  const UiRect from{shown.left + dx, shown.top + dy, shown.right + dx, shown.bottom + dy};
  if (!image.IsOpaque(from)) return false;
  for (int y = shown.top; y < shown.bottom; ++y) {
    memcpy(surface_.pixels() + static_cast<size_t>(y) * surface_.width() + shown.left,
           image.pixels() + static_cast<size_t>(y + dy) * image.width() + from.left,
           static_cast<size_t>(shown.Width()) * 4);
  }
  return true;
}

void Painter::FillRect(const UiRect& rect, unsigned argb) {
  // Only the part inside the clip: the same pixels, without filling the rest.
  const UiRect shown = rect.Intersect(clip_rects_.back());
  if (!argb || shown.IsEmpty()) return;
  Gdiplus::SolidBrush brush(ToColor(argb));
  graphics_->FillRectangle(&brush, shown.left, shown.top, shown.Width(), shown.Height());
}

void Painter::DrawImageCell(SkinImage& image, const UiRect& dest, const UiRect& src, int alpha,
                            bool xtiled, bool ytiled) {
  if (dest.IsEmpty() || src.IsEmpty() || alpha <= 0 || !IsVisible(dest)) return;
  Gdiplus::ImageAttributes attributes;
  attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  if (alpha < 255) {
    Gdiplus::ColorMatrix matrix = {{{1, 0, 0, 0, 0},
                                    {0, 1, 0, 0, 0},
                                    {0, 0, 1, 0, 0},
                                    {0, 0, 0, alpha / 255.0f, 0},
                                    {0, 0, 0, 0, 1}}};
    attributes.SetColorMatrix(&matrix);
  }
  auto draw = [&](const UiRect& d, const UiRect& s) {
    graphics_->DrawImage(image.bitmap(), Gdiplus::Rect(d.left, d.top, d.Width(), d.Height()),
                         s.left, s.top, s.Width(), s.Height(), Gdiplus::UnitPixel, &attributes);
  };
  if (!xtiled && !ytiled) {
    // The drawing library resamples the whole destination whatever the clip,
    // so a small repaint draws only the part it shows along each axis drawn
    // at its own size, where the cut is exact. A stretched cell is resampled
    // once and kept (where its samples fall depends on the whole destination);
    // its shown part is then cut from that at its own size too.
    const UiRect shown = dest.Intersect(clip_rects_.back());
    const bool stretched = dest.Width() != src.Width() || dest.Height() != src.Height();
    // Opaque pixels at their own size replace what is below them: a copy, a
    // fraction of what the library takes to blend a page's background.
    if (!stretched && alpha == 255 && CopyOpaque(image, dest, src)) return;
    if (stretched && alpha == 255) {
      if (Gdiplus::Bitmap* cell = image.Stretched(src, dest.Width(), dest.Height())) {
        graphics_->DrawImage(cell, Gdiplus::Rect(shown.left, shown.top, shown.Width(),
                                                 shown.Height()),
                             shown.left - dest.left, shown.top - dest.top, shown.Width(),
                             shown.Height(), Gdiplus::UnitPixel, &attributes);
        return;
      }
    }
    UiRect d = dest;
    UiRect s = src;
    if (dest.Width() == src.Width()) {
      d.left = shown.left;
      d.right = shown.right;
      s.left = src.left + (shown.left - dest.left);
      s.right = s.left + shown.Width();
    }
    if (dest.Height() == src.Height()) {
      d.top = shown.top;
      d.bottom = shown.bottom;
      s.top = src.top + (shown.top - dest.top);
      s.bottom = s.top + shown.Height();
    }
    draw(d, s);
    return;
  }
  const int step_x = xtiled ? src.Width() : dest.Width();
  const int step_y = ytiled ? src.Height() : dest.Height();
  for (int y = dest.top; y < dest.bottom; y += step_y) {
    for (int x = dest.left; x < dest.right; x += step_x) {
      const int w = std::min(step_x, dest.right - x);
      const int h = std::min(step_y, dest.bottom - y);
      if (!IsVisible({x, y, x + w, y + h})) continue;
      // A cut tile shows the matching part of the source.
      UiRect s = src;
      if (xtiled) s.right = s.left + w;
      if (ytiled) s.bottom = s.top + h;
      draw({x, y, x + w, y + h}, s);
    }
  }
}

void Painter::DrawImage(const UiRect& control_rect, const ImageAttribute& attr, SkinImage& image,
                        int alpha) {
  const UiRect dest =
      attr.HasDest() ? attr.dest.Offset(control_rect.left, control_rect.top) : control_rect;
  const UiRect src = attr.HasSource() ? attr.source : UiRect{0, 0, image.width(), image.height()};
  // Both values are clamped first, so the result stays within 0 to 255: 128 and 128 give 64.
  const int fade = std::clamp(attr.fade, 0, 255) * std::clamp(alpha, 0, 255) / 255;
  for (const GridCell& cell : NineGridCells(src, dest, attr.corner)) {
    // Only the centre cell of an image with corners tiles; the tiling flags have no effect when
    // the corner sizes are all zero.
    const bool tiled = cell.centre && !attr.corner.IsZero();
    DrawImageCell(image, cell.dest, cell.src, fade, tiled && attr.xtiled, tiled && attr.ytiled);
  }
}

void Painter::DrawBorder(const UiRect& rect, int width, unsigned argb, UiSize round) {
  if (width <= 0 || !argb) return;
  Gdiplus::Pen pen(ToColor(argb), static_cast<float>(width));
  // A pen paints half its width on each side of the path, so the path moves inward by that half.
  // Width 2 on 0 to 100 runs the path from 1 to 99, and the stroke ends at the rectangle's edge.
  const float half = width / 2.0f;
  Gdiplus::RectF r(rect.left + half, rect.top + half, static_cast<float>(rect.Width() - width),
                   static_cast<float>(rect.Height() - width));
  if (round.cx > 0 && round.cy > 0) {
    Gdiplus::GraphicsPath path;
    AddRoundRect(&path, r, static_cast<float>(round.cx), static_cast<float>(round.cy));
    graphics_->DrawPath(&pen, &path);
  } else {
    graphics_->DrawRectangle(&pen, r);
  }
}

void Painter::DrawSideBorders(const UiRect& rect, const UiRect& widths, unsigned argb) {
  if (!argb) return;
  // Each side as a filled strip inside the edge.
  FillRect({rect.left, rect.top, rect.left + widths.left, rect.bottom}, argb);
  // widths carries four side widths, not a position; a side of width 0 gives an empty strip, which
  // FillRect skips.
  FillRect({rect.left, rect.top, rect.right, rect.top + widths.top}, argb);
  FillRect({rect.right - widths.right, rect.top, rect.right, rect.bottom}, argb);
  FillRect({rect.left, rect.bottom - widths.bottom, rect.right, rect.bottom}, argb);
}

void Painter::DrawText(const UiRect& rect, const std::wstring& text, const FontInfo* font,
                       unsigned argb, unsigned style) {
  if (text.empty() || !argb) return;
  Gdiplus::Font* gfont = FontForDrawing(font, surface_.dc());
  if (!gfont) return;
  // A copy of GDI+'s shared typographic format, so the changes for this style stay local.
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  MakeStringFormat(&format, style);
  const bool bold = font && font->bold;
  // The hint stays set on the graphics object, so each call sets it again for its own font.
  graphics_->SetTextRenderingHint(bold ? Gdiplus::TextRenderingHintAntiAliasGridFit
                                       : Gdiplus::TextRenderingHintClearTypeGridFit);
  Gdiplus::SolidBrush brush(ToColor(argb));
  Gdiplus::RectF layout(static_cast<float>(rect.left), static_cast<float>(rect.top),
                        static_cast<float>(rect.Width()), static_cast<float>(rect.Height()));
  if (style & kTextSingleLine) {
    // A line taller than the rectangle would be dropped: place the line box
    // by the vertical alignment and let the clip cut it instead.
    const float line = gfont->GetHeight(graphics_.get());
    if (line > layout.Height) {
      // A line of 20 in a height of 14 moves up by 3 when centred and by 6 when aligned to the
      // bottom; top-aligned text stays and loses its lower part.
      if (style & kTextVCenter) layout.Y += (layout.Height - line) / 2;
      if (style & kTextBottom) layout.Y += layout.Height - line;
      layout.Height = line;
    }
  }
  graphics_->DrawString(text.c_str(), static_cast<INT>(text.size()), gfont, layout, &format,
                        &brush);
}

// Writes the pixels directly, past GDI+, so the clip rectangle has to be applied by hand.
void Painter::BlitOpaque(const Surface& scratch, const UiRect& dest) {
  const UiRect area = clip_rects_.back().Intersect(dest);
  for (int y = area.top; y < area.bottom; ++y) {
    const int sy = y - dest.top;
    // Where dest reaches beyond the scratch surface, the target keeps its pixels.
    if (sy < 0 || sy >= scratch.height()) continue;
    for (int x = area.left; x < area.right; ++x) {
      const int sx = x - dest.left;
      if (sx < 0 || sx >= scratch.width()) continue;
      // At alpha 255 premultiplied and plain colours are equal, so setting the top byte is enough:
      // 0x00336699 becomes 0xFF336699.
      surface_.pixels()[y * surface_.width() + x] = scratch.PixelAt(sx, sy) | 0xFF000000u;
    }
  }
}

}  // namespace ui
