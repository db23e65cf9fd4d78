#include "toolkit/controls/control.h"

#include <algorithm>

#include "toolkit/attr/value_syntax.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/focus_mark.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/skin_image.h"
#include "toolkit/window/window.h"

namespace ui {

namespace {

// The enum order is the array layout: kNormal is 0 and kDisabled is 3, so a new state needs longer
// state_images_ and state_colors_ arrays.
int StateIndex(ControlState state) { return static_cast<int>(state); }

}  // namespace

// Dropping the old image and clearing tried makes the next Load fetch the new file; otherwise the
// slot would go on drawing the previous one.
void ImageSlot::Set(const Text16& value) {
  text = value;
  attr = ParseImageAttribute(value);
  image.reset();
  tried = false;
}

// Loading waits until an estimate or a paint needs the image. The tried flag also remembers a
// failure, so a missing file costs one attempt and not one per frame, until Set is called again.
SkinImage* ImageSlot::Load(SkinContext& ctx) {
  if (!IsSet() || attr.file.empty()) return nullptr;
  if (!tried) {
    image = ctx.LoadImage(attr.file);
    tried = true;
  }
  return image.get();
}

Control::Control() = default;

void Control::AppendPaintedImageFiles(std::vector<Text16>* files, Reach) const {
  for (const ImageSlot* slot : {&bk_image_, &state_images_[StateIndex(state_)]}) {
    if (slot->IsSet() && !slot->attr.file.empty()) files->push_back(slot->attr.file);
  }
}

// The window can hold this control as its focus, so it is told before the object goes.
Control::~Control() {
  if (window_) window_->ForgetControl(this);
}

// Both pointers are borrowed: the destructor never deletes them.
void Control::SetWindow(Window* window, Box* parent) {
  window_ = window;
  parent_ = parent;
}

// Names and words are matched exactly, case included. Colours are kept as text and looked up when
// painting, so an unknown colour shows up only then.
void Control::SetAttribute(const Text16& name, const Text16& value) {
  int length = 0;
  if (name == UI_TEXT("name")) {
    SetName(value);
  } else if (name == UI_TEXT("width")) {
    // A value that doesn't parse leaves the previous size in place.
    if (ParseLength(value, &length)) SetFixedWidth(length);
  } else if (name == UI_TEXT("height")) {
    if (ParseLength(value, &length)) SetFixedHeight(length);
  } else if (name == UI_TEXT("minwidth")) {
    min_width_ = ParseGeometry(value);
    InvalidateEstimate();
  } else if (name == UI_TEXT("minheight")) {
    min_height_ = ParseGeometry(value);
    InvalidateEstimate();
  } else if (name == UI_TEXT("maxwidth")) {
    max_width_ = ParseGeometry(value);
    InvalidateEstimate();
  } else if (name == UI_TEXT("maxheight")) {
    max_height_ = ParseGeometry(value);
    InvalidateEstimate();
  } else if (name == UI_TEXT("margin")) {
    SetMargin(ParseRectList(value));
  } else if (name == UI_TEXT("bkcolor")) {
    SetBkColor(TrimLeadingBlanks(value));
  } else if (name == UI_TEXT("bkimage")) {
    SetBkImage(value);
  } else if (name == UI_TEXT("normalimage")) {
    state_images_[StateIndex(ControlState::kNormal)].Set(value);
  } else if (name == UI_TEXT("hotimage")) {
    state_images_[StateIndex(ControlState::kHot)].Set(value);
  } else if (name == UI_TEXT("pushedimage")) {
    state_images_[StateIndex(ControlState::kPushed)].Set(value);
  } else if (name == UI_TEXT("disabledimage")) {
    state_images_[StateIndex(ControlState::kDisabled)].Set(value);
  } else if (name == UI_TEXT("normalcolor")) {
    state_colors_[StateIndex(ControlState::kNormal)] = value;
  } else if (name == UI_TEXT("hotcolor")) {
    state_colors_[StateIndex(ControlState::kHot)] = value;
  } else if (name == UI_TEXT("pushedcolor")) {
    state_colors_[StateIndex(ControlState::kPushed)] = value;
  } else if (name == UI_TEXT("disabledcolor")) {
    state_colors_[StateIndex(ControlState::kDisabled)] = value;
  } else if (name == UI_TEXT("bordersize")) {
    border_size_ = ParseBorderSize(value);
    // A comma in the value selects separate side widths; a single number selects one uniform
    // frame. PaintBorder chooses its drawing call by this flag.
    border_sides_ = value.find(L',') != Text16::npos;
  } else if (name == UI_TEXT("bordercolor")) {
    border_color_ = value;
  } else if (name == UI_TEXT("borderround")) {
    border_round_ = ParseSizePair(value);
  } else if (name == UI_TEXT("visible")) {
    SetVisible(ParseBool(value));
  } else if (name == UI_TEXT("enabled")) {
    SetEnabled(ParseBool(value));
  } else if (name == UI_TEXT("mouse")) {
    SetMouseEnabled(ParseBool(value));
  } else if (name == UI_TEXT("float")) {
    float_ = ParseBool(value);
  } else if (name == UI_TEXT("alpha")) {
    // DrawImage multiplies by alpha_ and divides by 255, so the clamp keeps its result within 0 to
    // 255.
    alpha_ = std::clamp(ParseInteger(value), 0, 255);
  } else if (name == UI_TEXT("cursortype")) {
    // An unknown word matches none of the tests and keeps the current cursor; the alignment words
    // below work the same way.
    if (value == UI_TEXT("arrow")) cursor_ = CursorType::kArrow;
    if (value == UI_TEXT("hand")) cursor_ = CursorType::kHand;
    if (value == UI_TEXT("ibeam")) cursor_ = CursorType::kIBeam;
  } else if (name == UI_TEXT("tooltiptext")) {
    SetToolTipText(value);
  } else if (name == UI_TEXT("accname")) {
    acc_name_ = value;
  } else if (name == UI_TEXT("initialfocus")) {
    initial_focus_ = ParseBool(value);
  } else if (name == UI_TEXT("focuscolor")) {
    focus_color_ = value;
  } else if (name == UI_TEXT("focusinset")) {
    focus_inset_ = ParseRectList(value);
  } else if (name == UI_TEXT("focusround")) {
    focus_round_ = ParseSizePair(value);
  } else if (name == UI_TEXT("valign")) {
    if (value == UI_TEXT("top")) ver_align_ = VerAlign::kTop;
    if (value == UI_TEXT("center")) ver_align_ = VerAlign::kCenter;
    if (value == UI_TEXT("bottom")) ver_align_ = VerAlign::kBottom;
  } else if (name == UI_TEXT("halign")) {
    if (value == UI_TEXT("left")) hor_align_ = HorAlign::kLeft;
    if (value == UI_TEXT("center")) hor_align_ = HorAlign::kCenter;
    if (value == UI_TEXT("right")) hor_align_ = HorAlign::kRight;
  }
}

// The flag changes first, so whoever reacts to the notification already sees the new visibility.
// pos_ is untouched, so the last call still repaints the area that a hidden control leaves.
void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible && window_) window_->ForgetControl(this);
  NotifyAccessible(visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE);
  RequestLayout();
  Invalidate();
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Enabling leads to the normal state and not to the one held before disabling.
  SetState(enabled ? ControlState::kNormal : ControlState::kDisabled);
}

// Only the hot state has a fade target of kHotFadeMs; the other three fade back to 0. fade_ms_ is
// kept, so a change in mid-fade turns round from the opacity reached so far.
void Control::SetState(ControlState state) {
  if (state_ == state) return;
  state_ = state;
  if (HasHotLook()) {
    const int target = state_ == ControlState::kHot ? kHotFadeMs : 0;
    if (fade_ms_ != target) {
      fading_ = true;
      // Zero makes the next Tick only note the time, so idle time before the animation isn't
      // counted as progress.
      fade_last_ms_ = 0;
      if (window_) window_->StartAnimation();
    }
  }
  Invalidate();
}

// The hot background colour doesn't count here, because PaintStateColors switches it at once
// without a fade.
bool Control::HasHotLook() const {
  return state_images_[StateIndex(ControlState::kHot)].IsSet() || HasHotTextColor();
}

void Control::SetFixedWidth(int width) {
  fixed_width_ = width;
  InvalidateEstimate();
}

void Control::SetFixedHeight(int height) {
  fixed_height_ = height;
  InvalidateEstimate();
}

void Control::SetMargin(const UiRect& margin) {
  margin_ = margin;
  RequestLayout();
}

void Control::SetBkImage(const Text16& value) {
  bk_image_.Set(value);
  InvalidateEstimate();
  Invalidate();
}

// With no background image, the slots are searched in ControlState order, so the normal image is
// preferred to the hot one.
ImageSlot* Control::EstimateImage() {
  if (bk_image_.IsSet()) return &bk_image_;
  for (auto& slot : state_images_) {
    if (slot.IsSet()) return &slot;
  }
  return nullptr;
}

// A zero size leaves an auto length to the image alone.
UiSize Control::MeasureContent(UiSize, SkinContext&) { return {0, 0}; }

// Stretch lengths pass through unchanged as -1; only auto lengths are worked out here. With both
// sides auto, a 40 x 20 image and 60 x 10 content give 60 x 20, the larger value on each axis.
UiSize Control::EstimateSize(UiSize available, SkinContext& ctx) {
  if (fixed_width_ != kLengthAuto && fixed_height_ != kLengthAuto) {
    return {fixed_width_, fixed_height_};
  }
  // The cached size holds only for the same available size, since wrapped text can change its
  // height with the width offered.
  if (estimate_valid_ && estimate_available_ == available) return estimate_;
  UiSize image_size;
  if (ImageSlot* slot = EstimateImage()) {
    // A source rectangle 24 wide and 16 high gives 24 x 16 without loading the file, and later
    // calls return at the first check.
    if (slot->attr.HasSource()) {
      // A complete source rectangle fixes the size for good. An inverted one
      // gives 0, never a negative length (which would read as stretch or auto).
      fixed_width_ = std::max(0, slot->attr.source.Width());
      fixed_height_ = std::max(0, slot->attr.source.Height());
      return {fixed_width_, fixed_height_};
    }
    if (SkinImage* image = slot->Load(ctx)) image_size = {image->width(), image->height()};
  }
  const UiSize content = MeasureContent(available, ctx);
  UiSize result{fixed_width_, fixed_height_};
  if (fixed_width_ == kLengthAuto) result.cx = std::max(image_size.cx, content.cx);
  if (fixed_height_ == kLengthAuto) result.cy = std::max(image_size.cy, content.cy);
  estimate_ = result;
  estimate_available_ = available;
  estimate_valid_ = true;
  return result;
}

void Control::Arrange(const UiRect& rect, SkinContext&) { SetPos(rect); }

void Control::SetPos(const UiRect& rect) {
  if (pos_ == rect) return;
  // Invalidate reads pos_, so this call has to come before the assignment to cover the old place.
  Invalidate();
  pos_ = rect;
  Invalidate();
}

// Use this for any change that can affect the size; RequestLayout alone would let EstimateSize
// return the stale cached value.
void Control::InvalidateEstimate() {
  estimate_valid_ = false;
  RequestLayout();
}

void Control::Invalidate() {
  // Painting is clipped to the rectangle, so nothing of the control shows outside it.
  if (window_ && !pos_.IsEmpty()) window_->Invalidate(pos_);
}

void Control::RequestLayout() {
  if (window_) window_->RequestLayout();
}

// Later steps cover earlier ones: the border lies over the text, and children lie over the focus
// mark. The early return stands before PushClip, so each push is matched by the PopClip at the
// end.
void Control::Paint(Painter& painter, SkinContext& ctx) {
  if (!visible_ || pos_.IsEmpty() || !painter.IsVisible(pos_)) return;
  painter.PushClip(pos_, border_round_);
  PaintBkColor(painter, ctx);
  PaintBkImage(painter, ctx);
  PaintStateColors(painter, ctx);
  PaintStateImages(painter, ctx);
  PaintText(painter, ctx);
  PaintBorder(painter, ctx);
  if (window_ && window_->ShowsFocusMarkOf(this)) PaintFocusMark(*this, painter, ctx);
  PaintChildren(painter, ctx);
  painter.PopClip();
}

void Control::PaintBkColor(Painter& painter, SkinContext& ctx) {
  if (bk_color_.empty()) return;
  const unsigned argb = ctx.GetColor(bk_color_);
  // A colour of 0 is completely transparent, so there is nothing to fill.
  if (argb) painter.FillRect(pos_, argb);
}

void Control::PaintBkImage(Painter& painter, SkinContext& ctx) {
  DrawImage(painter, ctx, bk_image_);
}

// A pushed control without its own colour takes the hot one and then the normal one; hot and
// disabled fall straight back to normal.
void Control::PaintStateColors(Painter& painter, SkinContext& ctx) {
  const Text16* name = &state_colors_[StateIndex(ControlState::kNormal)];
  const auto& hot = state_colors_[StateIndex(ControlState::kHot)];
  const auto& pushed = state_colors_[StateIndex(ControlState::kPushed)];
  const auto& disabled = state_colors_[StateIndex(ControlState::kDisabled)];
  if (state_ == ControlState::kPushed) {
    name = !pushed.empty() ? &pushed : !hot.empty() ? &hot : name;
  } else if (state_ == ControlState::kHot && !hot.empty()) {
    name = &hot;
  } else if (state_ == ControlState::kDisabled && !disabled.empty()) {
    name = &disabled;
  }
  if (name->empty()) return;
  const unsigned argb = ctx.GetColor(*name);
  if (argb) painter.FillRect(pos_, argb);
}

void Control::PaintStateImages(Painter& painter, SkinContext& ctx) {
  DrawStateImage(painter, ctx, state_images_);
}

// The array must have four slots indexed by ControlState. Taking it as a parameter applies the
// same fallbacks to whichever set of images the caller passes.
void Control::DrawStateImage(Painter& painter, SkinContext& ctx, ImageSlot* slots) {
  ImageSlot& normal = slots[StateIndex(ControlState::kNormal)];
  ImageSlot& hot = slots[StateIndex(ControlState::kHot)];
  ImageSlot& pushed = slots[StateIndex(ControlState::kPushed)];
  ImageSlot& disabled = slots[StateIndex(ControlState::kDisabled)];
  switch (state_) {
    case ControlState::kDisabled:
      DrawImage(painter, ctx, disabled.IsSet() ? disabled : normal);
      return;
    case ControlState::kPushed:
      DrawImage(painter, ctx, pushed.IsSet() ? pushed : hot.IsSet() ? hot : normal);
      return;
    case ControlState::kHot:
    case ControlState::kNormal:
      // The hot image fades in over the normal one (and back out).
      DrawImage(painter, ctx, normal);
      // This also runs in the normal state, where hot_alpha() is still above 0 while the hot look
      // fades out.
      if (hot.IsSet() && hot_alpha() > 0) DrawImage(painter, ctx, hot, hot_alpha());
      return;
  }
}

bool Control::DrawImage(Painter& painter, SkinContext& ctx, ImageSlot& slot, int fade) {
  SkinImage* image = slot.Load(ctx);
  if (!image) return false;
  // Fade and control opacity multiply: a fade of 128 with alpha_ 128 gives 128 * 128 / 255 = 64.
  painter.DrawImage(pos_, slot.attr, *image, fade * alpha_ / 255);
  return true;
}

void Control::PaintText(Painter&, SkinContext&) {}

void Control::PaintBorder(Painter& painter, SkinContext& ctx) {
  if (border_color_.empty()) return;
  const unsigned argb = ctx.GetColor(border_color_);
  if (!argb) return;
  if (border_sides_) {
    painter.DrawSideBorders(pos_, border_size_, argb);
  } else if (border_size_.left > 0) {
    // A uniform border keeps its width in left; only this form follows the rounded corners.
    painter.DrawBorder(pos_, border_size_.left, argb, border_round_);
  }
}

void Control::PaintChildren(Painter&, SkinContext&) {}

// Moves fade_ms_ towards its target by the time passed. From 0, a tick 100 ms after the first
// gives 100 and an opacity of 100 * 255 / 250 = 102; if the pointer then leaves, 60 ms of fading
// out brings it to 40.
bool Control::Tick(uint64_t now_ms) {
  if (!fading_) return false;
  if (fade_last_ms_ == 0) {
    fade_last_ms_ = now_ms;
    return true;
  }
  // The cap is applied before the cast, so a long pause can't overflow the int; it simply finishes
  // the fade.
  const int elapsed = static_cast<int>(std::min<uint64_t>(now_ms - fade_last_ms_, kHotFadeMs));
  fade_last_ms_ = now_ms;
  const int target = state_ == ControlState::kHot ? kHotFadeMs : 0;
  const int before = hot_alpha();
  fade_ms_ = fade_ms_ < target ? std::min(target, fade_ms_ + elapsed)
                               : std::max(target, fade_ms_ - elapsed);
  fading_ = fade_ms_ != target;
  // The rectangle is repainted only when the visible opacity has changed.
  if (hot_alpha() != before) Invalidate();
  return fading_;
}

void Control::SetFocus() {
  if (window_) window_->SetFocusControl(this);
}

bool Control::IsFocused() const { return window_ && window_->focus_control() == this; }

// Activate does nothing in this class; Button and CheckBox override it.
void Control::Click() {
  if (enabled_) Activate();
}

void Control::NotifyAccessible(uint32_t event) {
  if (window_) window_->NotifyAccessible(this, event);
}

void Control::SetToolTipText(const Text16& text) {
  // "<n>" marks a line break.
  Text16 out;
  for (size_t i = 0; i < text.size();) {
    // Near the end compare sees fewer than three characters, so a trailing "<n" is copied as plain
    // text.
    if (text.compare(i, 3, UI_TEXT("<n>")) == 0) {
      out += UI_TEXT("\r\n");
      i += 3;
    } else {
      out += text[i++];
    }
  }
  tooltip_ = out;
}

void Control::AttachEvent(EventType type, EventCallback callback) {
  // A multimap keeps several handlers for one type, and they run in the order they were attached.
  handlers_.emplace(type, std::move(callback));
}

void Control::AttachBubbledEvent(EventType type, EventCallback callback) {
  bubbled_handlers_.emplace(type, std::move(callback));
}

void Control::FireEvent(EventType type) {
  // Handlers may close or destroy the window (and this control with it), so
  // everything is collected first and the window's lifetime is watched.
  std::vector<EventCallback> callbacks;
  // Callbacks are copied, so a handler that attaches another one neither disturbs this loop nor
  // runs the new one for this event.
  auto collect = [&callbacks, type](const std::multimap<EventType, EventCallback>& map) {
    auto range = map.equal_range(type);
    for (auto it = range.first; it != range.second; ++it) callbacks.push_back(it->second);
  };
  collect(handlers_);
  // The walk starts at this control, so its own bubbled handlers run before those of its parent.
  for (Control* c = this; c; c = c->parent_) collect(c->bubbled_handlers_);
  std::weak_ptr<nbase::WeakFlag> alive;
  if (window_) alive = window_->GetWeakFlag();
  // An empty weak_ptr counts as expired, so without this flag a control that has no window would
  // never run its handlers.
  const bool watch = window_ != nullptr;
  const EventArgs args{type, this};
  for (auto& callback : callbacks) {
    // Checked before each call, because the previous callback may have destroyed the window. The
    // loop uses only local variables; touching a member here could reach a deleted control.
    if (watch && alive.expired()) return;
    callback(args);
  }
}

// enabled_ isn't consulted, so a disabled control is still found and keeps the pointer from what
// lies beneath.
Control* Control::FindControlAt(UiPoint pt) {
  if (!visible_ || !pos_.Contains(pt)) return nullptr;
  return mouse_enabled_ ? this : nullptr;
}

void Control::OnMouseEnter() {}
void Control::OnMouseLeave() {}
void Control::OnMouseMove(UiPoint) {}
void Control::OnLButtonDown(UiPoint) {}
void Control::OnLButtonUp(UiPoint) {}

void Control::OnMouseWheel(int delta) {
  // Not used here: let the container see it.
  if (parent_) parent_->OnMouseWheel(delta);
}

bool Control::OnKeyDown(unsigned) { return false; }
bool Control::OnChar(unsigned) { return false; }

}  // namespace ui
