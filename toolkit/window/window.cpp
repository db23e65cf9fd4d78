/*
 * Runs a frameless window whose client area is drawn by a tree of controls. StaticWndProc ties the
 * handle to the object, and DefaultHandleMessage turns messages into pointer, key, focus and timer
 * calls on controls. Changes are not drawn at once: Invalidate and RequestLayout mark what is
 * stale, ScheduleFrame arranges one frame, and PaintNow lays out, paints into an off-screen
 * surface and presents it. The hot, capturing and focused controls are borrowed pointers into the
 * tree, which ForgetControl clears.
 */
#include "toolkit/window/window.h"

#include <windowsx.h>

#include <chrono>
#include <cmath>

#include "toolkit/access/accessible_tree.h"
#include "toolkit/attr/text_style.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/surface.h"
#include "toolkit/skin/skin_paths.h"
#include "toolkit/skin/global_manager.h"
#include "toolkit/window/drag_area.h"
#include "toolkit/window/layout_builder.h"
#include "toolkit/window/tooltip.h"

namespace ui {

namespace {

// WM_TIMER tells the two timers apart by these ids, so they must differ.
constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT_PTR kFrameTimer = 2;
constexpr UINT kAnimationIntervalMs = 16;
// Has to differ from kAccessibleActionMessage, which the same switch handles.
constexpr UINT kRepaintMessage = WM_APP + 0x3A1;
constexpr int kDefaultRefreshHz = 60;

// The macros keep the sign: a point left of the window at -5 would otherwise read as 65531.
UiPoint PointFromLParam(LPARAM lparam) { return {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

// A steady clock keeps the frame spacing right when the system time is changed.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One display refresh in microseconds (60 Hz when the driver does not say).
int RefreshIntervalUs() {
  HDC screen = GetDC(nullptr);
  int hz = screen ? GetDeviceCaps(screen, VREFRESH) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (hz <= 1) hz = kDefaultRefreshHz;  // 0 and 1 mean "the hardware default"
  // 60 Hz gives 16666 microseconds.
  return 1000000 / hz;
}

}  // namespace

const wchar_t Window::kDefaultShadowImage[] =
    L"file='../public/bk/bk_shadow.png' corner='30,30,30,30'";

Window::Window() : access_(std::make_unique<AccessibleTree>(*this)) {}

Window::~Window() {
  // Controls tell the window when they go; let them do so while it is whole.
  hot_ = capture_ = focus_ = nullptr;
  access_.reset();
  root_.reset();
  tooltip_.reset();
}

Control* Window::FindControl(const std::wstring& name) const {
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

// Puts the layout into an overlay box whose padding is the shadow margin, and makes that box the
// root. `layout_root` must not be null, although BuiltLayout::root can be.
void Window::AttachLayout(std::unique_ptr<Control> layout_root, const WindowSettings& settings,
                          const std::wstring& skin_folder_path) {
  settings_ = settings;
  skin_folder_path_ = skin_folder_path;
  const int m = settings.shadow_attached ? kShadowMargin : 0;
  // An explicit shadow corner beats the default margin, but without an attached shadow the next
  // line sets all margins to zero.
  shadow_margins_ = settings.has_shadow_corner ? settings.shadow_corner : UiRect{m, m, m, m};
  if (!settings.shadow_attached) shadow_margins_ = {};

  auto shadow = std::make_unique<Box>(BoxLayout::kOverlay);
  shadow->SetPadding(shadow_margins_);
  if (settings.shadow_attached) {
    shadow->SetBkImage(settings.shadow_image.empty() ? kDefaultShadowImage
                                                     : settings.shadow_image);
    // The built-in shadow image goes with slightly rounded corners.
    if (settings.shadow_image.empty()) layout_root->SetBorderRound({3, 3});
  }
  const int w = layout_root->GetFixedWidth();
  const int h = layout_root->GetFixedHeight();
  // A content width of 300 with margins of 10 and 10 makes the box 320 wide. Values of 0 or below
  // are passed on unchanged, since a margin added to them would change their meaning.
  shadow->SetFixedWidth(w > 0 ? w + shadow_margins_.left + shadow_margins_.right : w);
  shadow->SetFixedHeight(h > 0 ? h + shadow_margins_.top + shadow_margins_.bottom : h);
  layout_root_ = layout_root.get();
  shadow->Add(std::move(layout_root));
  // Replacing the root destroys a former tree while names_ still points into it, so the index must
  // be rebuilt before any lookup.
  root_ = std::move(shadow);
  root_->SetWindow(this, nullptr);
  IndexNames();
  RequestLayout();
}

// The index is a snapshot: a control added or renamed later is not found until it is built again.
void Window::IndexNames() { names_ = root_ ? BuildNameIndex(*root_) : decltype(names_){}; }

// Asks the global table first, in the same order as the tree builder, so a name means the same in
// both places.
std::wstring Window::LookupClass(const std::wstring& name) const {
  std::wstring list = GlobalManager::Skin().GetClass(name);
  if (!list.empty()) return list;
  auto it = window_classes_.find(name);
  return it == window_classes_.end() ? std::wstring() : it->second;
}

void Window::AddWindowClass(const std::wstring& name, const std::wstring& attributes) {
  window_classes_[name] = attributes;
}

LRESULT Window::HitTest(UiPoint pt) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  const UiRect client{rc.left, rc.top, rc.right, rc.bottom};
  if (!root_) return HTCLIENT;
  // Control positions may be stale while a layout is pending, and the hit test depends on them.
  if (layout_needed_) LayoutNow();
  // For HTCAPTION the system moves the window itself, and presses there arrive as non-client
  // messages instead of reaching OnButtonDown.
  return IsDragPoint(*root_, pt, client, shadow_margins_, settings_.caption) ? HTCAPTION : HTCLIENT;
}

void Window::Invalidate(const UiRect& rect) {
  if (!hwnd_ || rect.IsEmpty()) return;
  // One rectangle collects all marks, so two small marks in opposite corners make the next frame
  // repaint everything between them.
  dirty_ = dirty_.Union(rect);
  // Marks made while a frame paints go into the next one.
  if (!painting_) ScheduleFrame();
}

void Window::InvalidateAll() {
  RECT rc;
  if (hwnd_ && GetClientRect(hwnd_, &rc)) Invalidate({rc.left, rc.top, rc.right, rc.bottom});
}

void Window::RequestLayout() {
  layout_needed_ = true;
  if (!painting_) ScheduleFrame();
}

// Many requests share one frame through frame_pending_, and frames keep at least one display
// refresh between them. With an interval of 16666 and the last frame 5000 microseconds ago, 11666
// remain, which rounds up to a 12 ms timer.
void Window::ScheduleFrame() {
  if (!hwnd_ || frame_pending_) return;
  frame_pending_ = true;
  if (frame_interval_us_ == 0) frame_interval_us_ = RefreshIntervalUs();
  const int64_t wait_us = last_frame_us_ + frame_interval_us_ - NowUs();
  if (wait_us <= 0) {
    // Posting instead of painting here lets the caller finish its other changes, which then go
    // into the same frame.
    PostMessageW(hwnd_, kRepaintMessage, 0, 0);
  } else {
    SetTimer(hwnd_, kFrameTimer, static_cast<UINT>((wait_us + 999) / 1000), nullptr);
  }
}

void Window::LayoutNow() {
  // Cleared before Arrange, so that a request raised during the arranging is kept.
  layout_needed_ = false;
  if (!root_ || !hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  root_->Arrange({rc.left, rc.top, rc.right, rc.bottom}, *this);
  EnsureFocus();
}

void Window::PaintNow() {
  // Whoever paints takes over the pending frame. A repaint message still in the queue then finds
  // the flag cleared and does nothing.
  if (frame_pending_) {
    frame_pending_ = false;
    if (hwnd_) KillTimer(hwnd_, kFrameTimer);
  }
  if (!hwnd_ || !root_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  // A minimized window has an empty client area; its marks stay in dirty_ for a later frame.
  if (rc.right <= 0 || rc.bottom <= 0) return;
  const UiRect client{0, 0, rc.right, rc.bottom};
  // A new surface holds no earlier picture, so everything has to be laid out and painted again.
  if (!surface_ || surface_->width() != rc.right || surface_->height() != rc.bottom) {
    surface_ = std::make_unique<Surface>(rc.right, rc.bottom);
    layout_needed_ = true;
    dirty_ = client;
  }
  if (!surface_->IsValid()) return;
  // Set before the layout, so marks made by moving controls only collect in dirty_ and still join
  // this frame instead of scheduling another.
  painting_ = true;
  // Layout marks the controls that moved.
  if (layout_needed_) LayoutNow();
  const UiRect area = dirty_.Intersect(client);
  // Emptied before painting, so that marks made by Paint remain for the next frame.
  dirty_ = {};
  if (!area.IsEmpty()) {
    surface_->Clear(area);
    {
      // The inner scope destroys the painter before Present reads the surface.
      Painter painter(*surface_, area);
      root_->Paint(painter, *this);
    }
    Present(area);
    // Only a frame that drew something counts for the spacing; an empty one does not delay the
    // next.
    last_frame_us_ = NowUs();
    ++frames_painted_;
    last_painted_area_ = area;
  }
  painting_ = false;
  // Picks up the marks and layout requests that were not scheduled while painting_ was set.
  if (!dirty_.IsEmpty() || layout_needed_) ScheduleFrame();
}

// A layered window is updated from the surface with its alpha; any other window gets a plain copy
// of the painted area.
void Window::Present(const UiRect& area) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  if (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED) {
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    POINT dst{wr.left, wr.top};
    SIZE size{rc.right, rc.bottom};
    POINT src{0, 0};
    // A constant alpha of 255 leaves the transparency to the alpha of each pixel.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const bool whole = area.left == 0 && area.top == 0 && area.right == rc.right &&
                       area.bottom == rc.bottom;
    const bool moved = dst.x != presented_at_.x || dst.y != presented_at_.y ||
                       size.cx != presented_size_.cx || size.cy != presented_size_.cy;
    presented_at_ = dst;
    presented_size_ = size;
    // The cheap update fits only a partial change of a window that kept its place and size since
    // the last present. If it fails, the full update below still shows the frame.
    if (!whole && !moved) {
      RECT dirty{area.left, area.top, area.right, area.bottom};
      UPDATELAYEREDWINDOWINFO info{};
      info.cbSize = sizeof(info);
      // Without a position and size the system keeps the window where it is;
      // with them it moves it again, which costs as much as the pixels.
      info.pptDst = nullptr;
      info.psize = nullptr;
      info.hdcSrc = surface_->dc();
      info.pptSrc = &src;
      info.pblend = &blend;
      info.dwFlags = ULW_ALPHA;
      info.prcDirty = &dirty;
      // UpdateLayeredWindowIndirect takes a dirty rectangle.
      if (UpdateLayeredWindowIndirect(hwnd_, &info)) return;
    }
    UpdateLayeredWindow(hwnd_, nullptr, &dst, &size, surface_->dc(), &src, 0, &blend, ULW_ALPHA);
  } else {
    HDC dc = GetDC(hwnd_);
    BitBlt(dc, area.left, area.top, area.Width(), area.Height(), surface_->dc(), area.left,
           area.top, SRCCOPY);
    ReleaseDC(hwnd_, dc);
  }
}

void Window::SetFocusControl(Control* control) { AssignFocus(control, true); }

// Without `take_system_focus` the control is only remembered as focused, unless the window already
// has the system focus; WM_SETFOCUS tells it later.
void Window::AssignFocus(Control* control, bool take_system_focus) {
  if (focus_ == control) return;
  Control* old = focus_;
  // Changed before the callbacks, so that OnKillFocus already sees the new focus.
  focus_ = control;
  if (old) {
    old->OnKillFocus();
    if (focus_marks_shown_) old->Invalidate();
  }
  // SetFocus sends WM_SETFOCUS before it returns, and its handler also calls OnSetFocus, so a
  // control must bear being told twice.
  if (take_system_focus && hwnd_ && GetFocus() != hwnd_) ::SetFocus(hwnd_);
  // Read again from the member because the callbacks above may have cleared or moved the focus.
  if (!focus_) return;
  if (take_system_focus || (hwnd_ && GetFocus() == hwnd_)) focus_->OnSetFocus();
  if (focus_marks_shown_) focus_->Invalidate();
  NotifyAccessible(focus_, EVENT_OBJECT_FOCUS);
}

// May be called repeatedly: one timer serves the whole tree and runs until OnTimer finds nothing
// left to animate.
void Window::StartAnimation() {
  if (animating_ || !hwnd_) return;
  animating_ = true;
  SetTimer(hwnd_, kAnimationTimer, kAnimationIntervalMs, nullptr);
}

// This only routes pointer events to one control; the system capture is taken in OnButtonDown.
void Window::SetCapture(Control* control) { capture_ = control; }

void Window::ReleaseCapture(Control* control) {
  // A control that does not hold the capture cannot end another's.
  if (capture_ == control) capture_ = nullptr;
}

// Drops the pointers without calling the control, which may be in the middle of its destruction.
void Window::ForgetControl(Control* control) {
  if (hot_ == control) hot_ = nullptr;
  if (capture_ == control) capture_ = nullptr;
  if (focus_ == control) focus_ = nullptr;
}

UiSize Window::MeasureText(const std::wstring& text, const std::wstring& font_id, unsigned style,
                           int max_width) {
  if (text.empty()) return {0, 0};
  HDC dc = GetDC(nullptr);
  UiSize result;
  {
    // The scope ends the Graphics object before its device context is released.
    Gdiplus::Graphics graphics(dc);
    Gdiplus::Font* font = FontForDrawing(GetFont(font_id), dc);
    if (font) {
      Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
      // The ellipsis is left out so that the full text is measured, not one shortened to fit.
      MakeStringFormat(&format, style & ~static_cast<unsigned>(kTextEndEllipsis));
      format.SetAlignment(Gdiplus::StringAlignmentNear);
      format.SetLineAlignment(Gdiplus::StringAlignmentNear);
      format.SetFormatFlags(format.GetFormatFlags() |
                            Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
      // A negative width means no limit, so lines break only where the text itself breaks them.
      const float width = max_width < 0 ? 99999.0f : static_cast<float>(max_width);
      Gdiplus::RectF box;
      graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), font,
                             Gdiplus::RectF(0, 0, width, 99999.0f), &format, &box);
      // Rounded up, since a width of 40.2 cut to 40 would be too narrow for the text.
      result = {static_cast<int>(std::ceil(box.Width)), static_cast<int>(std::ceil(box.Height))};
    }
  }
  ReleaseDC(nullptr, dc);
  return result;
}

std::shared_ptr<SkinImage> Window::LoadImage(const std::wstring& file) {
  return GlobalManager::Skin().GetImage(ImagePath(skin_folder_path_, file));
}

// `skin_folder_path` must end in a slash because the file name follows it directly. An absolute
// file ignores both the theme root and the folder.
std::wstring Window::ImagePath(const std::wstring& skin_folder_path, const std::wstring& file) {
  return NormalizeBackslashes(IsAbsolutePath(file)
                                  ? file
                                  : GlobalManager::Skin().theme_root() + skin_folder_path + file);
}

unsigned Window::GetColor(const std::wstring& name) { return GlobalManager::Skin().GetColor(name); }

const FontInfo* Window::GetFont(const std::wstring& id) {
  return GlobalManager::Skin().GetFont(id);
}

void Window::SetHot(Control* control) {
  if (hot_ == control) return;
  Control* old = hot_;
  hot_ = control;
  if (old) old->OnMouseLeave();
  // Reads the member and not `control`, as the leave handler may have caused the control to be
  // forgotten.
  if (hot_) hot_->OnMouseEnter();
  UpdateTooltip(hot_);
}

void Window::UpdateTooltip(Control* hot) {
  if (!tooltip_) return;
  if (!hot || hot->GetToolTipText().empty()) {
    tooltip_->SetTip(L"", RECT{});
    return;
  }
  const UiRect& r = hot->GetPos();
  tooltip_->SetTip(hot->GetToolTipText(), RECT{r.left, r.top, r.right, r.bottom});
}

void Window::OnMouseMove(UiPoint pt) {
  // TrackMouseEvent reports one leave and then stops, so it is armed again on the first move after
  // each leave.
  if (!tracking_mouse_) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
    tracking_mouse_ = TrackMouseEvent(&track) != FALSE;
  }
  // During a press the moves go to the capturing control even outside its bounds, and the hot
  // control stays as it is.
  if (capture_) {
    capture_->OnMouseMove(pt);
    return;
  }
  if (layout_needed_) LayoutNow();
  Control* hit = root_ ? root_->FindControlAt(pt) : nullptr;
  SetHot(hit);
  if (hot_) hot_->OnMouseMove(pt);
}

void Window::OnMouseLeaveWindow() {
  tracking_mouse_ = false;
  // With a capture the hot control is kept; OnButtonUp works it out again.
  if (!capture_) SetHot(nullptr);
}

void Window::OnButtonDown(UiPoint pt) {
  if (!root_) return;
  if (layout_needed_) LayoutNow();
  Control* hit = root_->FindControlAt(pt);
  SetHot(hit);
  // A press on empty ground takes neither capture nor focus.
  if (!hit) return;
  ::SetCapture(hwnd_);
  // Focus moves first, so the press handler already runs in the focused control.
  if (hit->AcceptsFocus()) SetFocusControl(hit);
  hit->OnLButtonDown(pt);
}

void Window::OnButtonUp(UiPoint pt) {
  // Chosen before the capture is released, because the release handler may change what is
  // captured.
  Control* target = capture_ ? capture_ : hot_;
  if (GetCapture() == hwnd_) {
    // ReleaseCapture sends WM_CAPTURECHANGED at once. The flag keeps that handler from resetting
    // the pressed control before it gets its button-up.
    releasing_capture_ = true;
    ::ReleaseCapture();
    releasing_capture_ = false;
  }
  if (!target) return;
  // The flag is held on the stack, so it can be tested even when the window object is gone.
  std::weak_ptr<nbase::WeakFlag> alive = GetWeakFlag();
  target->OnLButtonUp(pt);
  // A click handler may have destroyed the window.
  if (alive.expired() || !hwnd_) return;
  // The pointer may have left the pressed control during the capture, or the click may have
  // changed the tree.
  if (root_) SetHot(root_->FindControlAt(pt));
}

void Window::OnTimer() {
  const bool running = root_ && root_->Tick(GetTickCount64());
  if (!running) {
    KillTimer(hwnd_, kAnimationTimer);
    animating_ = false;
  }
}

// `handled` starts as true so that a case can simply return its result; breaking out of the switch
// sets it to false and leaves the message to the caller.
LRESULT Window::DefaultHandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
  *handled = true;
  if (tooltip_ && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    MSG relay{hwnd_, msg, wparam, lparam, 0, {}};
    tooltip_->RelayMouse(relay);
  }
  switch (msg) {
    case WM_NCCALCSIZE:
      // No system frame: the client area is the whole window.
      if (wparam) return 0;
      break;
    case WM_NCACTIVATE:
      // TRUE accepts the change without the default handler drawing a caption over the client
      // area.
      return IsIconic(hwnd_) ? DefWindowProcW(hwnd_, msg, wparam, lparam) : TRUE;
    case WM_NCPAINT:
      return 0;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // Hit-test and wheel messages carry screen coordinates, unlike the other pointer messages.
      ScreenToClient(hwnd_, &pt);
      return HitTest({pt.x, pt.y});
    }
    case WM_ERASEBKGND:
      // Claims the background as erased, which avoids a flash before the surface is copied.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      // Draws only what the controls marked; the area the system asks for is copied separately
      // below.
      PaintNow();
      // A plain window lost what the system asks for; a layered one keeps its picture.
      if (surface_ && !(GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, surface_->dc(), r.left,
               r.top, SRCCOPY);
      }
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case kRepaintMessage:
      // The frame may already have been painted by WM_PAINT.
      if (frame_pending_) PaintNow();
      return 0;
    case WM_GETOBJECT:
      return access_->OnGetObject(wparam, lparam, handled);
    case kAccessibleActionMessage:
      access_->RunDefaultAction(static_cast<long>(lparam));
      return 0;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) RequestLayout();
      return 0;
    case WM_MOVE:
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(PointFromLParam(lparam));
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeaveWindow();
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as a normal press, so quick clicks are not lost.
    case WM_LBUTTONDBLCLK:
      OnButtonDown(PointFromLParam(lparam));
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(PointFromLParam(lparam));
      return 0;
    case WM_MOUSEWHEEL: {
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(hwnd_, &pt);
      if (root_) {
        // The wheel goes to the control under the pointer, not to the focused one.
        if (Control* hit = root_->FindControlAt({pt.x, pt.y})) {
          hit->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wparam));
        }
      }
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        const CursorType type = hot_ ? hot_->GetCursor() : CursorType::kArrow;
        const wchar_t* id = type == CursorType::kHand    ? IDC_HAND
                            : type == CursorType::kIBeam ? IDC_IBEAM
                                                         : IDC_ARROW;
        ::SetCursor(LoadCursorW(nullptr, id));
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
      if (OnKeyDown(static_cast<UINT>(wparam))) return 0;
      break;
    case WM_CHAR:
      if (focus_ && focus_->OnChar(static_cast<UINT>(wparam))) return 0;
      break;
    case WM_SETFOCUS:
      if (focus_) {
        focus_->OnSetFocus();
        NotifyAccessible(focus_, EVENT_OBJECT_FOCUS);
      }
      return 0;
    case WM_KILLFOCUS:
      // focus_ is kept, so the same control is told again when the window regains the focus.
      if (focus_) focus_->OnKillFocus();
      return 0;
    case WM_TIMER:
      if (wparam == kAnimationTimer) {
        OnTimer();
        return 0;
      }
      if (wparam == kFrameTimer) {
        PaintNow();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      // Another window took the pointer: the pressed control lets go.
      if (!releasing_capture_ && reinterpret_cast<HWND>(lparam) != hwnd_ && capture_) {
        Control* lost = capture_;
        // Cleared before SetState, so the control no longer counts as capturing while it changes
        // state.
        capture_ = nullptr;
        lost->SetState(ControlState::kNormal);
      }
      return 0;
    default:
      break;
  }
  *handled = false;
  return 0;
}

LRESULT CALLBACK Window::StaticWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* window = nullptr;
  // The creator must pass the Window as the creation parameter. Storing hwnd_ here gives handlers
  // a valid handle before CreateWindowEx returns.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    window = static_cast<Window*>(create->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  } else {
    window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // Messages that arrive before WM_NCCREATE or after the detaching below have no window object.
  if (!window) return DefWindowProcW(hwnd, msg, wparam, lparam);
  // The last message of a window: default handling comes first, then the handle and object are
  // separated. Nothing touches the object after OnFinalMessage, so an override may delete it; the
  // result is kept in a local for that reason.
  if (msg == WM_NCDESTROY) {
    const LRESULT result = DefWindowProcW(hwnd, msg, wparam, lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (window->animating_) KillTimer(hwnd, kAnimationTimer);
    if (window->frame_pending_) KillTimer(hwnd, kFrameTimer);
    window->frame_pending_ = false;
    window->hwnd_ = nullptr;
    window->OnFinalMessage(hwnd);
    return result;
  }
  return window->WndProc(msg, wparam, lparam);
}

void Window::OnFinalMessage(HWND) {}

}  // namespace ui
