// The vertical scroll bar of a RichEdit, skinned by the class "vscrollbar":
// a track (drawn while hot) and a thumb, no arrow buttons, fading in when it
// becomes needed.
#pragma once

#include <functional>

#include "toolkit/controls/control.h"

namespace ui {

class ScrollBar : public Control {
 public:
  static constexpr int kFadeMs = 250;
  using ScrollCallback = std::function<void(int pos)>;

  ScrollBar();
  std::wstring GetKind() const override { return L"ScrollBar"; }

  // Content length, visible length and first visible position, in pixels.
  void SetScrollInfo(int range, int page, int pos);
  int range() const { return range_; }
  int page() const { return page_; }
  int pos() const { return pos_value_; }
  // Thickness from the class ("width").
  int thickness() const { return fixed_width_ > 0 ? fixed_width_ : 14; }
  void OnScroll(ScrollCallback callback) { on_scroll_ = std::move(callback); }
  // Shows the bar, fading it in when "fadealpha" is set.
  void SetNeeded(bool needed);
  int fade_alpha() const { return fade_alpha_; }
  UiRect ThumbRect() const;

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool Tick(uint64_t now_ms) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnMouseMove(UiPoint pt) override;
  void OnLButtonDown(UiPoint pt) override;
  void OnLButtonUp(UiPoint pt) override;

 protected:
  void PaintStateImages(Painter& painter, SkinContext& ctx) override;

 private:
  void ScrollTo(int pos);

  int range_ = 0;
  int page_ = 0;
  int pos_value_ = 0;
  bool fade_enabled_ = false;
  int fade_alpha_ = 255;
  bool fading_in_ = false;
  uint64_t fade_start_ms_ = 0;
  bool dragging_ = false;
  int drag_offset_ = 0;
  ImageSlot thumb_normal_;
  ImageSlot thumb_hot_;
  ImageSlot bk_hot_;
  ScrollCallback on_scroll_;
};

}  // namespace ui
