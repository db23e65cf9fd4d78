#include "toolkit/window/window_impl_base.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "toolkit/attr/image_attribute.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/skin/global_manager.h"
#include "toolkit/skin/skin_paths.h"
#include "toolkit/window/layout_builder.h"
#include "toolkit/window/tooltip.h"
#include "toolkit/xml/xml_document.h"

namespace ui {

namespace {

constexpr UINT kLoadControlsMessage = WM_APP + 0x3A3;
constexpr UINT kPrepareHiddenPagesMessage = WM_APP + 0x3A4;

// Searches depth first, a control before its children, so the first match in layout order wins. It
// serves the tree that is not yet attached, when the window's name index does not cover it.
Control* FindInTree(Control* control, const std::wstring& name) {
  if (control->GetName() == name) return control;
  if (auto* box = dynamic_cast<Box*>(control)) {
    for (int i = 0; i < box->GetCount(); ++i) {
      if (Control* found = FindInTree(box->GetItemAt(i), name)) return found;
    }
  }
  return nullptr;
}

}  // namespace

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

HWND WindowImplBase::Create(HWND parent, const std::wstring& title, DWORD style, DWORD ex_style,
                            bool layered, const RECT& rect) {
  const std::wstring class_name = GetWindowClassName();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // A system class of the same name ("Message") does not count: ours is
  // registered as a local class, which is found first.
  if (!GetClassInfoExW(instance, class_name.c_str(), &wc) ||
      wc.lpfnWndProc != &Window::StaticWndProc) {
    // GetClassInfoExW may have filled wc with the data of another class, so it is cleared before
    // our own values go in.
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Window::StaticWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = class_name.c_str();
    RegisterClassExW(&wc);
  }
  if (layered) ex_style |= WS_EX_LAYERED;
  // The layout is built before the window: its images decode while the system
  // creates the window, which takes a while for a layered one.
  Prepare();
  HWND hwnd = nullptr;
  if (!layout_failed_) {
    // While this is set, OnFinalMessage does not delete the object, so the members used below stay
    // valid even if creation fails part way.
    in_create_ = true;
    hwnd = CreateWindowExW(ex_style, class_name.c_str(), title.c_str(), style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                           instance, static_cast<Window*>(this));
    in_create_ = false;
  }
  // InstallLayout has moved the root out by now. A spent layout left here would make a later
  // Prepare return true without reading anything.
  layout_.reset();
  if (layout_failed_) {
    const std::wstring path = WithTrailingSlash(GetSkinFolder()) + GetSkinFile();
    wchar_t text[1024];
    swprintf(text, 1024, L"Failed to load xml file %ls", path.c_str());
    MessageBoxW(nullptr, text, L"Duilib", MB_OK | MB_ICONERROR);
  }
  return hwnd;
}

bool WindowImplBase::Prepare(const std::vector<std::pair<std::wstring, std::wstring>>& texts) {
  if (layout_) return true;
  layout_failed_ = !ReadLayout();
  if (!layout_failed_) {
    for (const auto& [name, text] : texts) {
      if (auto* label = dynamic_cast<Label*>(FindInTree(layout_->root.get(), name))) {
        label->SetText(text);
      }
    }
    PrefetchImages(*layout_->root, Reach::kShown);
    WarmTexts(*layout_->root, Reach::kShown);
  }
  return !layout_failed_;
}

// Takes the layout from layout_text_ if that is filled, else from GetSkinFile when it starts with
// '<', else from a file under the theme root. When it returns false, layout_ is null.
bool WindowImplBase::ReadLayout() {
  SkinResources& skin = GlobalManager::Skin();
  const std::wstring folder = WithTrailingSlash(GetSkinFolder());
  const std::wstring file = GetSkinFile();
  std::wstring text;
  if (!layout_text_.empty()) {
    text = layout_text_;
  } else if (!file.empty() && file[0] == L'<') {
    text = file;  // a layout given directly
  } else {
    std::wstring error;
    auto read = skin.ReadTextFile(skin.theme_root() + folder + file, &error);
    if (!read) {
      last_error_ = error;
      return false;
    }
    text = std::move(*read);
  }
  XmlDocument doc;
  if (!doc.Parse(text)) {
    last_error_ = doc.last_error();
    return false;
  }
  // Only the global class table is consulted here. Classes the layout declares itself come back in
  // window_classes and reach the window in InstallLayout.
  layout_ = std::make_unique<BuiltLayout>(BuildLayoutTree(
      *doc.root(), [&skin](const std::wstring& name) { return skin.GetClass(name); }));
  if (!layout_->root) {
    layout_.reset();
    return false;
  }
  return true;
}

void WindowImplBase::PrefetchImages(const Control& root, Reach reach) {
  std::vector<std::wstring> files;
  if (reach == Reach::kShown && layout_->settings.shadow_attached) {
    const std::wstring& shadow = layout_->settings.shadow_image;
    files.push_back(ParseImageAttribute(shadow.empty() ? kDefaultShadowImage : shadow).file);
  }
  root.AppendPaintedImageFiles(&files, reach);
  const std::wstring folder = WithTrailingSlash(GetSkinFolder());
  std::vector<std::wstring> paths;
  for (const std::wstring& file : files) {
    if (!file.empty()) paths.push_back(ImagePath(folder, file));
  }
  GlobalManager::Skin().PrefetchImages(paths);
}

void WindowImplBase::WarmTexts(const Control& root, Reach reach) {
  std::vector<std::pair<Text16, Text16>> texts;
  root.AppendPaintedTexts(&texts, reach);
  if (reach == Reach::kHiddenToo) {
    // Those shown were loaded before the first paint.
    std::vector<std::pair<Text16, Text16>> shown;
    root.AppendPaintedTexts(&shown, Reach::kShown);
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [&shown](const auto& text) {
                                 return std::find(shown.begin(), shown.end(), text) != shown.end();
                               }),
                texts.end());
  }
  GlobalManager::WarmTexts(texts);
}

void WindowImplBase::PrepareHiddenPages() {
  if (hidden_pages_prepared_ || !GetRoot()) return;
  hidden_pages_prepared_ = true;
  PrefetchImages(*GetRoot(), Reach::kHiddenToo);
  WarmTexts(*GetRoot(), Reach::kHiddenToo);
}

// Needs hwnd_ and a layout_ from Prepare, and uses that layout up. InitWindow runs once the tree
// is attached, so it can find controls, and before the automatic sizing, so its changes count in
// the estimate.
void WindowImplBase::InstallLayout() {
  for (const auto& entry : layout_->window_classes) AddWindowClass(entry.first, entry.second);
  AttachLayout(std::move(layout_->root), layout_->settings, WithTrailingSlash(GetSkinFolder()));

  // The layout's size leaves out the shadow: 400 by 300 with margins of 14 gives a window of 428
  // by 328.
  const UiSize size = settings_.size;
  if (size.cx > 0 && size.cy > 0) {
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx + shadow_margins_.left + shadow_margins_.right,
                 size.cy + shadow_margins_.top + shadow_margins_.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InitWindow();
  if (GetRoot()->GetFixedWidth() == kLengthAuto || GetRoot()->GetFixedHeight() == kLengthAuto) {
    UiSize estimate = GetRoot()->EstimateSize({99999, 99999}, *this);
    // A bound of zero or less means no limit. With lo 200 and hi 0, 150 becomes 200 and 900 stays.
    // The upper bound is applied last, so it wins over a larger lower one.
    auto limit = [](int v, int lo, int hi) {
      if (lo > 0 && v < lo) v = lo;
      if (hi > 0 && v > hi) v = hi;
      return v;
    };
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    // A negative estimate gives no size for that axis, so the window's current one is kept.
    if (estimate.cx < 0) estimate.cx = wr.right - wr.left;
    if (estimate.cy < 0) estimate.cy = wr.bottom - wr.top;
    SetWindowPos(hwnd_, nullptr, 0, 0,
                 limit(estimate.cx, settings_.min_info.cx, settings_.max_info.cx),
                 limit(estimate.cy, settings_.min_info.cy, settings_.max_info.cy),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ConnectFrameButtons();
}

void WindowImplBase::ConnectFrameButtons() {
  if (auto* close = FindControlAs<Button>(L"closebtn")) {
    close->AttachClick([this](const EventArgs&) {
      // Close only posts a message, so the button is not destroyed while its own click handler is
      // running.
      Close(1);
      return true;
    });
  }
  if (auto* min = FindControlAs<Button>(L"minbtn")) {
    min->AttachClick([this](const EventArgs&) {
      SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return true;
    });
  }
  if (auto* max = FindControlAs<Button>(L"maxbtn")) {
    max->AttachClick([this](const EventArgs&) {
      SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      if (Control* c = FindControl(L"maxbtn")) c->SetVisible(false);
      if (Control* c = FindControl(L"restorebtn")) c->SetVisible(true);
      return true;
    });
  }
  if (auto* restore = FindControlAs<Button>(L"restorebtn")) {
    restore->AttachClick([this](const EventArgs&) {
      SendMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
      if (Control* c = FindControl(L"restorebtn")) c->SetVisible(false);
      if (Control* c = FindControl(L"maxbtn")) c->SetVisible(true);
      return true;
    });
  }
}

// Centers over the owner if that is visible and not minimized, else on the work area of the
// nearest monitor. An owner from 100 to 900 and a window 400 wide give x = 100 + (800 - 400) / 2 =
// 300.
void WindowImplBase::CenterWindow() {
  if (!hwnd_) return;
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  const int w = wr.right - wr.left;
  const int h = wr.bottom - wr.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  RECT area = work;
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Keep the window on the work area.
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  // Left and top are checked last, so a window larger than the work area keeps its top left corner
  // in view: 2000 wide on 0 to 1920 goes from -40 to -80, then to 0.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowImplBase::ShowWindow(bool show, bool take_focus) {
  if (!hwnd_) return;
  if (show) PaintNow();
  ::ShowWindow(hwnd_, show ? (take_focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
  // Once the window is on screen, from the message loop.
  if (show) PostMessageW(hwnd_, kLoadControlsMessage, 0, 0);
}

// Returns at once and runs no message loop of its own. The owner stays disabled until WM_CLOSE is
// handled; a null owner makes this a plain show.
void WindowImplBase::ShowModal(HWND owner) {
  if (!hwnd_) return;
  modal_owner_ = owner;
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(true, true);
}

// The result travels in wparam of WM_CLOSE and ends up in close_result_.
void WindowImplBase::Close(UINT result) {
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, result, 0);
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case kLoadControlsMessage:
      GlobalManager::LoadCommonControls();
      // A message of its own, so that what waits in the queue is answered between.
      PostMessageW(hwnd_, kPrepareHiddenPagesMessage, 0, 0);
      return 0;
    case kPrepareHiddenPagesMessage:
      // The other pages' pictures and texts, on helper threads while the user
      // reads this one: their first paint then draws without decoding or
      // loading glyphs (a tenth of a second each under Wine).
      PrepareHiddenPages();
      return 0;
    case WM_CREATE:
      tooltip_ = std::make_unique<Tooltip>(hwnd_);
      InstallLayout();
      return 0;
    case WM_CLOSE:
      close_result_ = static_cast<UINT>(wparam);
      if (modal_owner_) {
        // Give the owner back before this window goes, so it gets the focus.
        EnableWindow(modal_owner_, TRUE);
        SetForegroundWindow(modal_owner_);
        SetFocus(modal_owner_);
        modal_owner_ = nullptr;
      }
      DestroyWindow(hwnd_);
      return 0;
    default:
      break;
  }
  bool handled = false;
  const LRESULT result = DefaultHandleMessage(msg, wparam, lparam, &handled);
  return handled ? result : DefWindowProcW(hwnd_, msg, wparam, lparam);
}

LRESULT WindowImplBase::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  return HandleMessage(msg, wparam, lparam);
}

// The window owns itself, so it must be allocated with new, and pointers to it are invalid after
// this. If Create returns null, the caller still has to delete it.
void WindowImplBase::OnFinalMessage(HWND) {
  // A window that failed inside Create stays with its creator.
  if (!in_create_) delete this;
}

}  // namespace ui
