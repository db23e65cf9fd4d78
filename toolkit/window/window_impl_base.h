// The base of the installer's windows: a layered window built from a layout
// file of the skin while it is created.
//
//   class MyWnd : public ui::WindowImplBase {
//     std::wstring GetWindowClassName() const override { return L"my"; }
//     std::wstring GetSkinFolder() override { return L"clipmorph"; }
//     std::wstring GetSkinFile() override { return L"controls.xml"; }
//     void InitWindow() override { FindControl(L"x")->...; }
//   };
//   auto* wnd = new MyWnd;             // frees itself when its window is destroyed
//   wnd->Create(nullptr, L"title", 0x00CE0000, 0, true, {});
//   wnd->CenterWindow();
//   wnd->ShowWindow(true, true);
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/window/window.h"

namespace ui {

struct BuiltLayout;

class WindowImplBase : public Window {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // Reads the layout and starts decoding the images and loading the glyphs of
  // its first paint, so that whatever the caller does before Create overlaps
  // that work (Create does it when not done before). `texts` (control name,
  // text) are set on the layout first: the texts the window fills in itself.
  // False when the layout could not be loaded.
  bool Prepare(const std::vector<std::pair<std::wstring, std::wstring>>& texts = {});
  // Creates the native window; the layout is built (and InitWindow runs)
  // inside this call. Returns null when the layout could not be loaded (a
  // message box "Failed to load xml file ..." has been shown); the object is
  // then not freed and stays with the caller. An empty
  // `rect` gives the layout's size plus the shadow margins. `layered` makes
  // the window per-pixel transparent (the toolkit always paints it layered).
  HWND Create(HWND parent, const std::wstring& title, DWORD style, DWORD ex_style, bool layered,
              const RECT& rect);
  // Centres over the owner window, or on the work area of the monitor.
  void CenterWindow();
  void ShowWindow(bool show = true, bool take_focus = true);
  // Disables `owner`, shows and activates this window and marks it modal:
  // closing it enables the owner again and gives it the focus. Returns at once.
  void ShowModal(HWND owner);
  // Posts a close request (WM_CLOSE with `result`); the window is destroyed
  // when the request is processed, unless HandleMessage consumes it.
  void Close(UINT result = 0);
  UINT close_result() const { return close_result_; }

  // Layout text to use instead of reading the skin file.
  void SetLayoutText(const std::wstring& xml) { layout_text_ = xml; }
  // Why the last layout load failed (reader or parser text), for diagnostics.
  const std::wstring& last_error() const { return last_error_; }

 protected:
  // Overridables, in this order.
  virtual std::wstring GetWindowClassName() const = 0;
  // Message hook: return the result of the base for messages not handled.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam);
  // Runs once after the layout is built, inside Create, before the window shows.
  virtual void InitWindow() {}
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;

  // Called after WM_NCDESTROY; the default deletes the object.
  void OnFinalMessage(HWND hwnd) override;

  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) final;

 private:
  // Reads, parses and builds the layout into `layout_`; false when it fails.
  bool ReadLayout();
  // Hands the images that painting `root` draws (`reach`) to a helper thread to
  // decode; those decoded already are skipped.
  void PrefetchImages(const Control& root, Reach reach);
  // Hands the texts that painting `root` draws to a helper thread to load their
  // glyphs; with kHiddenToo only those of hidden controls.
  void WarmTexts(const Control& root, Reach reach);
  // Once the window is on screen: its hidden pages' images and texts.
  void PrepareHiddenPages();
  // Installs `layout_` into the new window and runs InitWindow.
  void InstallLayout();
  void ConnectFrameButtons();

  std::wstring layout_text_;
  std::unique_ptr<BuiltLayout> layout_;  // between ReadLayout and InstallLayout
  std::wstring last_error_;
  bool layout_failed_ = false;
  bool hidden_pages_prepared_ = false;
  bool in_create_ = false;
  HWND modal_owner_ = nullptr;
  UINT close_result_ = 0;
};

}  // namespace ui
