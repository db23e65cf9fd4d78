/*
 * Turns mouse and key input into button states and activations. A press captures the mouse, and
 * the release activates the button only if it falls inside the bounds; Space and Enter activate it
 * directly. Activating a Button fires a click, while CheckBox flips its selection and draws a
 * second set of state images while selected.
 */
#include "toolkit/controls/button.h"

#include "toolkit/attr/text_style.h"
#include "toolkit/attr/value_syntax.h"
#include "toolkit/window/window.h"

namespace ui {

namespace {

int StateIndex(ControlState state) { return static_cast<int>(state); }

}  // namespace

Button::Button() { text_style_ = kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis; }

void Button::OnMouseEnter() {
  if (enabled_ && state_ == ControlState::kNormal) SetState(ControlState::kHot);
}

void Button::OnMouseLeave() {
  // Only the hot state is undone. A pushed button stays pushed while the mouse is outside, so a
  // release after coming back in still counts.
  if (state_ == ControlState::kHot) SetState(ControlState::kNormal);
}

void Button::OnLButtonDown(UiPoint) {
  if (!enabled_) return;
  SetState(ControlState::kPushed);
  if (window_) {
    window_->SetCapture(this);
    SetFocus();
  }
}

void Button::OnLButtonUp(UiPoint pt) {
  // Capture is given back before the state is tested, so the early return cannot leave it held.
  if (window_) window_->ReleaseCapture(this);
  if (state_ != ControlState::kPushed) return;
  if (pos_.Contains(pt)) {
    SetState(ControlState::kHot);
    // Activate comes last: the state is already hot when the handlers run, and no member is used
    // after them.
    Activate();
  } else {
    SetState(ControlState::kNormal);
  }
}

bool Button::OnKeyDown(UINT key) {
  if (!enabled_ || (key != VK_SPACE && key != VK_RETURN)) return false;
  Activate();
  return true;
}

void Button::Activate() { FireEvent(EventType::kClick); }

void CheckBox::Selected(bool selected, bool trigger_event) {
  // Setting the same value again causes no repaint, notification or event.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  NotifyAccessible(EVENT_OBJECT_STATECHANGE);
  if (trigger_event) FireEvent(selected ? EventType::kSelect : EventType::kUnSelect);
}

void CheckBox::Activate() { Selected(!selected_, true); }

void CheckBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selected") {
    Selected(ParseBool(value));
  } else if (name == L"selectednormalimage") {
    selected_images_[StateIndex(ControlState::kNormal)].Set(value);
  } else if (name == L"selectedhotimage") {
    selected_images_[StateIndex(ControlState::kHot)].Set(value);
  } else if (name == L"selectedpushedimage") {
    selected_images_[StateIndex(ControlState::kPushed)].Set(value);
  } else if (name == L"selecteddisabledimage") {
    selected_images_[StateIndex(ControlState::kDisabled)].Set(value);
  } else {
    Button::SetAttribute(name, value);
  }
}

void CheckBox::PaintStateImages(Painter& painter, SkinContext& ctx) {
  if (!selected_) {
    Button::PaintStateImages(painter, ctx);
    return;
  }
  DrawStateImage(painter, ctx, selected_images_);
}

ImageSlot* CheckBox::EstimateImage() {
  // The plain images decide the size. The selected normal image is the fallback for a box that has
  // none of them.
  if (ImageSlot* slot = Button::EstimateImage()) return slot;
  ImageSlot& selected_normal = selected_images_[StateIndex(ControlState::kNormal)];
  return selected_normal.IsSet() ? &selected_normal : nullptr;
}

}  // namespace ui
