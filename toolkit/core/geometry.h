// Integer geometry of the toolkit: window pixels, never scaled for DPI.
#pragma once

namespace ui {

struct UiPoint {
  int x = 0;
  int y = 0;
};

struct UiSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const UiSize& o) const { return cx == o.cx && cy == o.cy; }
};

// Left/top inclusive, right/bottom exclusive. Also used for margin, padding and
// border lists, where the four values are widths of the four sides.
struct UiRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(UiPoint p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Shrinks by the side widths of `insets`.
  UiRect Deflated(const UiRect& insets) const {
    return {left + insets.left, top + insets.top, right - insets.right, bottom - insets.bottom};
  }
  UiRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  UiRect Intersect(const UiRect& o) const;
  // The smallest rectangle holding both; an empty side counts for nothing.
  UiRect Union(const UiRect& o) const;
  bool Intersects(const UiRect& o) const { return !Intersect(o).IsEmpty(); }
  bool operator==(const UiRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

inline UiRect UiRect::Intersect(const UiRect& o) const {
  UiRect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
           right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

inline UiRect UiRect::Union(const UiRect& o) const {
  if (o.IsEmpty()) return *this;
  if (IsEmpty()) return o;
  return {left < o.left ? left : o.left, top < o.top ? top : o.top,
          right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom};
}

// Lengths of a control: a pixel count >= 0 or one of these.
constexpr int kLengthStretch = -1;
constexpr int kLengthAuto = -2;
constexpr int kNoMaxLength = 9999999;

}  // namespace ui
