// RichEdit: the platform's windowless rich edit engine hosted in a control,
// read-only here, with a skinned vertical scroll bar (class "vscrollbar").
#pragma once

#include <memory>
#include <string>

#include "toolkit/controls/control.h"

namespace ui {

class ScrollBar;

class RichEdit : public Control {
 public:
  RichEdit();
  ~RichEdit() override;
  std::wstring GetKind() const override { return L"RichEdit"; }
  bool AcceptsFocus() const override { return true; }

  std::wstring GetText() const;
  void SetText(const std::wstring& text);
  // Rich-text (true) or plain-text mode.
  void SetRich(bool rich);
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const { return read_only_; }
  // Selected text (empty when nothing is selected) and copy to the clipboard.
  std::wstring GetSelectedText() const;
  void SelectAll();
  void Copy();
  // First visible line's pixel offset, and the full text height.
  int GetScrollPos() const;
  int GetScrollRange() const;
  void SetScrollPos(int pos);
  ScrollBar* vertical_scroll_bar() const { return vscroll_.get(); }

  void SetWindow(Window* window, Box* parent) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Arrange(const UiRect& rect, SkinContext& ctx) override;
  bool Tick(uint64_t now_ms) override;
  Control* FindControlAt(UiPoint pt) override;

  void OnMouseMove(UiPoint pt) override;
  void OnLButtonDown(UiPoint pt) override;
  void OnLButtonUp(UiPoint pt) override;
  void OnMouseWheel(int delta) override;
  bool OnKeyDown(UINT key) override;
  bool OnChar(UINT ch) override;
  void OnSetFocus() override;
  void OnKillFocus() override;

  // Called by the text host.
  void OnHostInvalidate();
  void OnHostScrollChanged();

 protected:
  void PaintText(Painter& painter, SkinContext& ctx) override;
  void PaintChildren(Painter& painter, SkinContext& ctx) override;

 private:
  class Host;
  void EnsureHost();
  void UpdateScrollBar();
  LRESULT Send(UINT msg, WPARAM wparam, LPARAM lparam) const;

  std::unique_ptr<Host> host_;
  std::unique_ptr<ScrollBar> vscroll_;
  bool want_vscroll_ = false;
  bool multiline_ = true;
  bool read_only_ = false;
  bool rich_ = true;
  bool want_return_ = false;
  std::wstring font_;
  std::wstring text_color_;
  std::wstring pending_text_;
};

}  // namespace ui
