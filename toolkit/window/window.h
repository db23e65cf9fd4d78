// A layered top-level window that hosts a control tree: per-pixel alpha
// painting with UpdateLayeredWindow, pointer and keyboard routing, hot fade
// timer, tooltips, the caption drag area and the name index.
//
// Painting is by frames: controls mark the rectangles that changed, and the
// next frame (at most one per display refresh) repaints only the bounding box
// of those rectangles into the surface and hands just that box to the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "toolkit/controls/box.h"
#include "toolkit/core/geometry.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/nbase/weak_callback.h"

namespace ui {

class AccessibleTree;
class Surface;
class Tooltip;

// Settings of the layout's Window element.
struct WindowSettings {
  UiSize size;
  UiRect caption;
  UiRect sizebox;
  UiSize min_info;
  UiSize max_info;
  UiSize round_corner;
  bool shadow_attached = true;
  std::wstring shadow_image;
  bool has_shadow_corner = false;
  UiRect shadow_corner;
};

class Window : public nbase::SupportWeakCallback, public SkinContext {
 public:
  static constexpr int kShadowMargin = 14;
  // The drop shadow's image when the layout names none.
  static const wchar_t kDefaultShadowImage[];

  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND GetHWND() const { return hwnd_; }

  // Root container (the drop-shadow box around the layout's root control).
  Box* GetRoot() const { return root_.get(); }
  // The layout's own root control (inside the shadow box).
  Control* GetLayoutRoot() const { return layout_root_; }
  // Last control indexed under `name`, or null.
  Control* FindControl(const std::wstring& name) const;
  template <class T>
  T* FindControlAs(const std::wstring& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }

  // Shadow margins around the layout root (14 on each side by default).
  const UiRect& shadow_margins() const { return shadow_margins_; }
  const WindowSettings& settings() const { return settings_; }
  // Skin folder path of this window ("clipmorph\"), for image paths.
  const std::wstring& skin_folder_path() const { return skin_folder_path_; }

  // Drag-area hit test of a client point: HTCAPTION or HTCLIENT.
  LRESULT HitTest(UiPoint client_pt);

  // --- called by controls ---------------------------------------------------
  // Marks `rect` (window coordinates) for repainting in the next frame.
  void Invalidate(const UiRect& rect);
  // Marks the whole window.
  void InvalidateAll();
  // Asks for a layout pass before the next frame.
  void RequestLayout();
  void SetFocusControl(Control* control);
  Control* focus_control() const { return focus_; }
  void StartAnimation();
  void SetCapture(Control* control);
  Control* capture_control() const { return capture_; }
  void ReleaseCapture(Control* control);
  // Forgets a control that is going away (hot, pushed, focus pointers).
  void ForgetControl(Control* control);
  // Passes a change of `control` to assistive technology (EVENT_OBJECT_...).
  void NotifyAccessible(Control* control, DWORD event);
  // The focus mark shows on the focused control once the keyboard was used.
  bool ShowsFocusMarkOf(const Control* control) const {
    return focus_marks_shown_ && control == focus_;
  }
  // Class attribute list: the global table first, then the window's own.
  std::wstring LookupClass(const std::wstring& name) const;
  void AddWindowClass(const std::wstring& name, const std::wstring& attributes);

  // --- SkinContext -------------------------------------------------------
  UiSize MeasureText(const std::wstring& text, const std::wstring& font_id, unsigned style,
                     int max_width) override;
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& file) override;
  // The skin path of an image `file` named in a window whose skin folder path
  // is `skin_folder_path`.
  static std::wstring ImagePath(const std::wstring& skin_folder_path, const std::wstring& file);
  unsigned GetColor(const std::wstring& name) override;
  const FontInfo* GetFont(const std::wstring& id) override;

  // Runs a pending layout, repaints what was marked into the window's ARGB
  // surface and pushes that part to the screen, without waiting for the next
  // frame. Public for measurements and tests.
  void PaintNow();
  // Lays out the tree for the current client size.
  void LayoutNow();
  // The surface last painted (null before the first paint).
  const Surface* surface() const { return surface_.get(); }
  // Frames that painted something, and the area the last of them painted.
  int frames_painted() const { return frames_painted_; }
  const UiRect& last_painted_area() const { return last_painted_area_; }

 protected:
  // Installs the tree built from a layout: wraps `layout_root` in the shadow
  // box, attaches it and indexes the names.
  void AttachLayout(std::unique_ptr<Control> layout_root, const WindowSettings& settings,
                    const std::wstring& skin_folder_path);
  // Rebuilds the name index (children before their containers, last wins).
  void IndexNames();

  // Window procedure body for the toolkit's own handling.
  LRESULT DefaultHandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled);
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  virtual LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) = 0;
  virtual void OnFinalMessage(HWND hwnd);

  HWND hwnd_ = nullptr;
  UiRect shadow_margins_;
  WindowSettings settings_;

 private:
  void OnMouseMove(UiPoint pt);
  void OnMouseLeaveWindow();
  void OnButtonDown(UiPoint pt);
  void OnButtonUp(UiPoint pt);
  void OnTimer();
  void UpdateTooltip(Control* hot);
  void SetHot(Control* control);
  // Keyboard: Tab order, the close key and the page's opening focus.
  bool OnKeyDown(UINT key);
  void MoveFocus(bool forward);
  // Gives the focus to the page's opening control when the focused one is
  // gone from view; never takes the system focus from another window.
  void EnsureFocus();
  void AssignFocus(Control* control, bool take_system_focus);
  // Posts the next frame, or sets a timer when the last one was less than a
  // display refresh ago.
  void ScheduleFrame();
  // Hands `area` of the surface to the screen.
  void Present(const UiRect& area);

  std::unique_ptr<Box> root_;
  Control* layout_root_ = nullptr;
  std::map<std::wstring, Control*> names_;
  std::map<std::wstring, std::wstring> window_classes_;
  std::wstring skin_folder_path_;
  std::unique_ptr<Surface> surface_;
  std::unique_ptr<Tooltip> tooltip_;
  std::unique_ptr<AccessibleTree> access_;
  bool focus_marks_shown_ = false;
  Control* hot_ = nullptr;
  Control* capture_ = nullptr;
  Control* focus_ = nullptr;
  bool tracking_mouse_ = false;
  bool releasing_capture_ = false;
  bool layout_needed_ = true;
  bool frame_pending_ = false;
  bool painting_ = false;
  bool animating_ = false;
  UiRect dirty_;
  int64_t last_frame_us_ = 0;
  int frame_interval_us_ = 0;
  int frames_painted_ = 0;
  UiRect last_painted_area_;
  // Where and how large the layered window was last handed to the screen.
  POINT presented_at_{};
  SIZE presented_size_{};

  friend class WindowImplBase;
};

}  // namespace ui
