/*
 * Models a vertical scroll bar as content length, page length and position, and converts between
 * these and a thumb on screen. The owner pushes numbers in with SetScrollInfo, which stays silent;
 * mouse input goes through ScrollTo, which clamps, stores and reports the new position to the
 * callback. ThumbRect serves both painting and hit tests. SetNeeded shows or hides the bar and may
 * start a fade, which Tick advances.
 */
#include "toolkit/controls/scroll_bar.h"

#include <algorithm>

#include "toolkit/attr/value_syntax.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/skin_image.h"
#include "toolkit/window/window.h"

namespace ui {

namespace {
// Keeps the thumb large enough to grab when the content is very long.
constexpr int kMinThumb = 16;
}

ScrollBar::ScrollBar() {
  fixed_width_ = 14;
  visible_ = false;
}

void ScrollBar::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"thumbnormalimage") {
    thumb_normal_.Set(value);
  } else if (name == L"thumbhotimage") {
    thumb_hot_.Set(value);
  } else if (name == L"bkhotimage") {
    bk_hot_.Set(value);
  } else if (name == L"fadealpha") {
    fade_enabled_ = ParseBool(value);
  } else if (name == L"showbutton1" || name == L"showbutton2") {
    // Arrow buttons are never drawn.
  } else {
    Control::SetAttribute(name, value);
  }
}

void ScrollBar::SetScrollInfo(int range, int page, int pos) {
  range_ = std::max(0, range);
  page_ = std::max(0, page);
  // With range 500 and page 200 the last position is 300. Content shorter than a page allows only
  // 0.
  pos_value_ = std::clamp(pos, 0, std::max(0, range_ - page_));
  Invalidate();
}

void ScrollBar::SetNeeded(bool needed) {
  // Repeated calls with the same answer must not restart a running fade.
  if (needed == IsVisible()) return;
  SetVisible(needed);
  if (needed && fade_enabled_) {
    fade_alpha_ = 0;
    fading_in_ = true;
    // Zero marks a fade whose clock has not started; the first Tick puts in its own time.
    fade_start_ms_ = 0;
    if (window_) window_->StartAnimation();
  } else {
    fade_alpha_ = 255;
    fading_in_ = false;
  }
}

bool ScrollBar::Tick(uint64_t now_ms) {
  bool running = Control::Tick(now_ms);
  if (fading_in_) {
    if (fade_start_ms_ == 0) fade_start_ms_ = now_ms;
    // Capped before the narrowing cast, so a long pause cannot overflow int. After 125 of 250 ms
    // the alpha is 125 * 255 / 250 = 127.
    const int elapsed = static_cast<int>(std::min<uint64_t>(now_ms - fade_start_ms_, kFadeMs));
    fade_alpha_ = elapsed * 255 / kFadeMs;
    fading_in_ = elapsed < kFadeMs;
    Invalidate();
    running = running || fading_in_;
  }
  return running;
}

// For a track of 200, range 1000, page 200 and position 400 the thumb is 40 high, can travel 160
// and starts 160 * 400 / 800 = 80 below the top. When everything fits, the thumb fills the track,
// which also avoids dividing by zero.
UiRect ScrollBar::ThumbRect() const {
  const int track = pos_.Height();
  if (range_ <= page_ || range_ <= 0 || track <= 0) return pos_;
  int thumb = static_cast<int>(static_cast<long long>(track) * page_ / range_);
  thumb = std::min(track, std::max(kMinThumb, thumb));
  const int travel = track - thumb;
  const int max_pos = range_ - page_;
  const int top =
      pos_.top + static_cast<int>(static_cast<long long>(travel) * pos_value_ / max_pos);
  return {pos_.left, top, pos_.right, top + thumb};
}

void ScrollBar::ScrollTo(int pos) {
  pos = std::clamp(pos, 0, std::max(0, range_ - page_));
  if (pos == pos_value_) return;
  pos_value_ = pos;
  Invalidate();
  if (on_scroll_) on_scroll_(pos);
}

void ScrollBar::OnMouseEnter() { SetState(ControlState::kHot); }

void ScrollBar::OnMouseLeave() {
  // A drag keeps the hot look when the pointer slips off the bar; OnLButtonUp settles the state
  // afterwards.
  if (!dragging_) SetState(ControlState::kNormal);
}

void ScrollBar::OnLButtonDown(UiPoint pt) {
  const UiRect thumb = ThumbRect();
  if (thumb.Contains(pt)) {
    dragging_ = true;
    // Remembers where the thumb was gripped, so it does not jump to the pointer on the first move.
    drag_offset_ = pt.y - thumb.top;
    if (window_) window_->SetCapture(this);
    return;
  }
  // A click on the track pages towards the point.
  ScrollTo(pt.y < thumb.top ? pos_value_ - page_ : pos_value_ + page_);
}

void ScrollBar::OnMouseMove(UiPoint pt) {
  if (!dragging_) return;
  const UiRect thumb = ThumbRect();
  const int travel = pos_.Height() - thumb.Height();
  if (travel <= 0) return;
  const int top = pt.y - drag_offset_ - pos_.top;
  // The inverse of ThumbRect: in its example a top of 80 gives 80 * 800 / 160 = 400. ScrollTo
  // clamps points beyond the track.
  ScrollTo(static_cast<int>(static_cast<long long>(top) * (range_ - page_) / travel));
}

void ScrollBar::OnLButtonUp(UiPoint pt) {
  dragging_ = false;
  if (window_) window_->ReleaseCapture(this);
  SetState(pos_.Contains(pt) ? ControlState::kHot : ControlState::kNormal);
}

void ScrollBar::PaintStateImages(Painter& painter, SkinContext& ctx) {
  const int alpha = fade_alpha_ * alpha_ / 255;
  if (state_ == ControlState::kHot && bk_hot_.IsSet()) {
    if (SkinImage* image = bk_hot_.Load(ctx)) painter.DrawImage(pos_, bk_hot_.attr, *image, alpha);
  }
  ImageSlot& slot =
      (state_ == ControlState::kHot && thumb_hot_.IsSet()) ? thumb_hot_ : thumb_normal_;
  SkinImage* image = slot.Load(ctx);
  if (!image) return;
  const UiRect thumb = ThumbRect();
  ImageAttribute attr = slot.attr;
  // The target rectangle is relative to the control's corner, hence the offset.
  attr.dest = thumb.Offset(-pos_.left, -pos_.top);
  attr.dest_count = 4;
  painter.DrawImage(pos_, attr, *image, alpha);
}

}  // namespace ui
