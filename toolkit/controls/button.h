// Button: a label that follows the pointer and reports clicks; CheckBox: a
// button with a selected flag reported as select/unselect.
#pragma once

#include "toolkit/controls/label.h"

namespace ui {

class Button : public Label {
 public:
  Button();
  std::wstring GetKind() const override { return L"Button"; }
  bool AcceptsFocus() const override { return true; }

  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnLButtonDown(UiPoint pt) override;
  void OnLButtonUp(UiPoint pt) override;
  bool OnKeyDown(UINT key) override;

 protected:
  void Activate() override;
};

class CheckBox : public Button {
 public:
  std::wstring GetKind() const override { return L"CheckBox"; }

  bool IsSelected() const { return selected_; }
  // Sets the flag; with `trigger_event` also sends select/unselect.
  void Selected(bool selected, bool trigger_event = false);

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  void Activate() override;
  void PaintStateImages(Painter& painter, SkinContext& ctx) override;
  ImageSlot* EstimateImage() override;

 private:
  bool selected_ = false;
  ImageSlot selected_images_[4];  // by ControlState
};

}  // namespace ui
