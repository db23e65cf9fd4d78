/*
 * Hosts the system's windowless rich edit engine inside a control. Host is the COM side: the
 * engine asks it for rectangle, formats and property bits, and reports scrolling and redraws,
 * which Host passes on to the control. EnsureHost creates the engine on the first Arrange that has
 * a window and a non-empty rectangle; until then text waits in pending_text_ and Send returns 0.
 * Input handlers forward window messages through Send. UpdateScrollBar copies the engine's scroll
 * state to the ScrollBar, whose own moves come back through SetScrollPos.
 */
#include "toolkit/controls/rich_edit.h"

#include <imm.h>
#include <richedit.h>
#include <textserv.h>

#include <algorithm>

#include "toolkit/attr/value_syntax.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/nbase/system_library.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/surface.h"
#include "toolkit/skin/skin_resources.h"
#include "toolkit/window/layout_builder.h"
#include "toolkit/window/window.h"

namespace ui {

namespace {

// By value: import libraries do not reliably export them.
const IID kIidTextServices = {
    0x8d33f740, 0xcf58, 0x11ce, {0xa8, 0x9d, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};
const IID kIidTextHost = {
    0x13e670f4, 0x1a5a, 0x11cf, {0xab, 0xeb, 0x00, 0xaa, 0x00, 0xb6, 0x5e, 0xa1}};

using CreateTextServicesFn = HRESULT(WINAPI*)(IUnknown*, ITextHost*, IUnknown**);

// The library is loaded once, on the first call, and stays loaded because the engine's code lives
// in it. A failed load is remembered too: later calls return null without another try.
CreateTextServicesFn LoadCreateTextServices() {
  static HMODULE module = nbase::LoadSystemLibrary(L"riched20.dll");
  if (!module) return nullptr;
  return reinterpret_cast<CreateTextServicesFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateTextServices")));
}

// COLORREF keeps red in the lowest byte, so the channels swap places: 0xFF336699 becomes
// 0x00996633. Alpha is dropped.
COLORREF ToColorRef(unsigned argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace

// The windowless text host: tells the text services about the control's
// rectangle, font and properties, and forwards their requests to the window.
class RichEdit::Host : public ITextHost {
 public:
  explicit Host(RichEdit* owner) : owner_(owner) {}
  // The engine is deactivated while it still exists. unknown_ and services_ each hold their own
  // reference, from creation and from QueryInterface, so each needs its own Release.
  ~Host() {
    if (services_) {
      services_->OnTxInPlaceDeactivate();
      services_->Release();
    }
    if (unknown_) unknown_->Release();
  }

  // The formats are filled in before the engine is created, because it asks for them through
  // TxGetCharFormat and TxGetParaFormat. On failure the destructor releases whatever was obtained
  // so far.
  bool Init(SkinContext& ctx) {
    UpdateCharFormat(ctx);
    para_.cbSize = sizeof(para_);
    para_.dwMask = PFM_ALL;
    para_.wAlignment = PFA_LEFT;
    para_.cTabCount = 1;
    // Tab stops are in twips, 1440 to the inch, so this is half an inch.
    para_.rgxTabs[0] = 720;
    CreateTextServicesFn create = LoadCreateTextServices();
    if (!create || FAILED(create(nullptr, this, &unknown_)) || !unknown_) return false;
    void* services = nullptr;
    if (FAILED(unknown_->QueryInterface(kIidTextServices, &services)) || !services) return false;
    services_ = static_cast<ITextServices*>(services);
    return true;
  }

  void UpdateCharFormat(SkinContext& ctx) {
    const FontInfo* font = ctx.GetFont(owner_->font_);
    LOGFONTW lf{};
    if (font) {
      lf = font->logfont;
    } else {
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    char_format_ = CHARFORMAT2W{};
    char_format_.cbSize = sizeof(char_format_);
    char_format_.dwMask = CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD |
                          CFM_ITALIC | CFM_UNDERLINE;
    // A negative lfHeight is a character height and a positive one a cell height; only the size is
    // used here. Twips follow from the screen's dpi: 12 pixels at 96 dpi give 12 * 1440 / 96 = 180
    // twips, or 9 points.
    const int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    char_format_.yHeight = pixels * 1440 / (dpi > 0 ? dpi : 96);
    char_format_.bCharSet = lf.lfCharSet;
    char_format_.bPitchAndFamily = lf.lfPitchAndFamily;
    // The structure was zeroed above, so copying at most LF_FACESIZE - 1 characters leaves the
    // name terminated.
    wcsncpy(char_format_.szFaceName, lf.lfFaceName, LF_FACESIZE - 1);
    if (lf.lfWeight >= FW_BOLD) char_format_.dwEffects |= CFE_BOLD;
    if (lf.lfItalic) char_format_.dwEffects |= CFE_ITALIC;
    if (lf.lfUnderline) char_format_.dwEffects |= CFE_UNDERLINE;
    const unsigned argb = owner_->text_color_.empty() ? 0 : ctx.GetColor(owner_->text_color_);
    char_format_.crTextColor = ToColorRef(argb);
    // Init calls this before the engine exists; then there is nobody to notify and the engine
    // picks up the format by itself.
    if (services_) {
      services_->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
    }
  }

  ITextServices* services() const { return services_; }
  HWND hwnd() const { return owner_->window_ ? owner_->window_->GetHWND() : nullptr; }

  // The rectangle is stored first because the engine reads it back through TxGetClientRect during
  // both calls below. Activation happens once; if it fails, active_ stays false and the next
  // layout tries again.
  void SetClientRect(const RECT& rc) {
    client_ = rc;
    if (!services_) return;
    if (!active_) {
      active_ = SUCCEEDED(services_->OnTxInPlaceActivate(&client_));
    }
    services_->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE);
  }
  const RECT& client() const { return client_; }

  // The engine reads these through TxGetPropertyBits. EnsureHost replaces the default before Init;
  // later changes must also be announced with OnTxPropertyBitsChange.
  DWORD properties = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidTextHost)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The host lives as long as its control; the count is kept for COM's sake.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing, since the control's unique_ptr owns this object.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  // ITextHost
  HDC TxGetDC() override { return GetDC(hwnd()); }
  INT TxReleaseDC(HDC hdc) override { return ReleaseDC(hwnd(), hdc); }
  // The arguments of the scroll callbacks are ignored: the control reads the whole scroll state
  // afresh with TxGetVScroll, so it does not matter which of them arrives first.
  WINBOOL TxShowScrollBar(INT, WINBOOL) override {
    owner_->OnHostScrollChanged();
    return TRUE;
  }
  WINBOOL TxEnableScrollBar(INT, INT) override { return TRUE; }
  WINBOOL TxSetScrollRange(INT, LONG, INT, WINBOOL) override {
    owner_->OnHostScrollChanged();
    return TRUE;
  }
  WINBOOL TxSetScrollPos(INT, INT, WINBOOL) override {
    owner_->OnHostScrollChanged();
    return TRUE;
  }
  // The rectangle is ignored and the whole control is redrawn.
  void TxInvalidateRect(LPCRECT, WINBOOL) override { owner_->OnHostInvalidate(); }
  void TxViewChange(WINBOOL) override { owner_->OnHostInvalidate(); }
  // A layered window shows no system caret.
  WINBOOL TxCreateCaret(HBITMAP, INT, INT) override { return FALSE; }
  WINBOOL TxShowCaret(WINBOOL) override { return FALSE; }
  WINBOOL TxSetCaretPos(INT, INT) override { return FALSE; }
  WINBOOL TxSetTimer(UINT, UINT) override { return FALSE; }
  void TxKillTimer(UINT) override {}
  void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override {
    owner_->OnHostInvalidate();
  }
  void TxSetCapture(WINBOOL capture) override {
    if (!owner_->window_) return;
    if (capture) {
      owner_->window_->SetCapture(owner_);
    } else {
      owner_->window_->ReleaseCapture(owner_);
    }
  }
  void TxSetFocus() override { owner_->SetFocus(); }
  void TxSetCursor(HCURSOR cursor, WINBOOL) override { SetCursor(cursor); }
  WINBOOL TxScreenToClient(LPPOINT pt) override { return ScreenToClient(hwnd(), pt); }
  WINBOOL TxClientToScreen(LPPOINT pt) override { return ClientToScreen(hwnd(), pt); }
  HRESULT TxActivate(LONG* old_state) override {
    if (old_state) *old_state = 0;
    return S_OK;
  }
  HRESULT TxDeactivate(LONG) override { return S_OK; }
  HRESULT TxGetClientRect(LPRECT rc) override {
    *rc = client_;
    return S_OK;
  }
  HRESULT TxGetViewInset(LPRECT rc) override {
    *rc = RECT{};
    return S_OK;
  }
  // char_format_ is the larger CHARFORMAT2W; its cbSize tells the engine which of the two layouts
  // it is looking at.
  HRESULT TxGetCharFormat(const CHARFORMATW** cf) override {
    *cf = reinterpret_cast<const CHARFORMATW*>(&char_format_);
    return S_OK;
  }
  HRESULT TxGetParaFormat(const PARAFORMAT** pf) override {
    *pf = reinterpret_cast<const PARAFORMAT*>(&para_);
    return S_OK;
  }
  COLORREF TxGetSysColor(int index) override { return GetSysColor(index); }
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override {
    *style = TXTBACK_TRANSPARENT;
    return S_OK;
  }
  HRESULT TxGetMaxLength(DWORD* length) override {
    *length = INFINITE;
    return S_OK;
  }
  // Only tells the engine whether vertical scrolling is wanted. The bar on screen is the ScrollBar
  // control, not a system one.
  HRESULT TxGetScrollBars(DWORD* bars) override {
    *bars = owner_->want_vscroll_ ? (WS_VSCROLL | ES_AUTOVSCROLL) : 0;
    return S_OK;
  }
  // S_FALSE means that text is shown as it is, without a password character.
  HRESULT TxGetPasswordChar(TCHAR*) override { return S_FALSE; }
  HRESULT TxGetAcceleratorPos(LONG* pos) override {
    *pos = -1;
    return S_OK;
  }
  HRESULT TxGetExtent(LPSIZEL) override { return E_NOTIMPL; }
  HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
  HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override {
    *bits = properties & mask;
    return S_OK;
  }
  HRESULT TxNotify(DWORD, void*) override { return S_OK; }
  HIMC TxImmGetContext() override { return ImmGetContext(hwnd()); }
  void TxImmReleaseContext(HIMC himc) override { ImmReleaseContext(hwnd(), himc); }
  HRESULT TxGetSelectionBarWidth(LONG* width) override {
    *width = 0;
    return S_OK;
  }

 private:
  RichEdit* owner_;
  IUnknown* unknown_ = nullptr;
  ITextServices* services_ = nullptr;
  CHARFORMAT2W char_format_{};
  PARAFORMAT2 para_{};
  RECT client_{};
  bool active_ = false;
  ULONG refs_ = 1;
};

RichEdit::RichEdit() : vscroll_(std::make_unique<ScrollBar>()) {
  cursor_ = CursorType::kIBeam;
  // No loop arises from this: SetScrollPos ends in ScrollBar::SetScrollInfo, which does not call
  // the callback.
  vscroll_->OnScroll([this](int pos) { SetScrollPos(pos); });
}

RichEdit::~RichEdit() {
  vscroll_.reset();
  host_.reset();
}

void RichEdit::SetWindow(Window* window, Box* parent) {
  Control::SetWindow(window, parent);
  // The bar gets no parent, so this class must itself pass on layout, ticks, hit tests and
  // painting to it. Its look comes from the window's class "vscrollbar".
  vscroll_->SetWindow(window, nullptr);
  if (window) ApplyAttributeList(*vscroll_, window->LookupClass(L"vscrollbar"));
}

// multiline, font and normaltextcolor are only stored here and are read when EnsureHost builds the
// host, so they take effect when set before the first layout. readonly, rich and text also reach a
// running engine.
void RichEdit::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"multiline") {
    multiline_ = ParseBool(value);
  } else if (name == L"readonly") {
    SetReadOnly(ParseBool(value));
  } else if (name == L"rich") {
    SetRich(ParseBool(value));
  } else if (name == L"vscrollbar") {
    want_vscroll_ = ParseBool(value);
  } else if (name == L"wantreturnmsg") {
    want_return_ = ParseBool(value);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"font") {
    font_ = value;
  } else if (name == L"normaltextcolor") {
    text_color_ = value;
  } else {
    Control::SetAttribute(name, value);
  }
}

// Callers need no check of their own: without an engine nothing is sent and the result is 0.
LRESULT RichEdit::Send(UINT msg, WPARAM wparam, LPARAM lparam) const {
  if (!host_ || !host_->services()) return 0;
  LRESULT result = 0;
  host_->services()->TxSendMessage(msg, wparam, lparam, &result);
  return result;
}

void RichEdit::EnsureHost() {
  // Made on the first layout, so that the text services start with the real
  // rectangle (with an empty one they scroll the text away).
  if (host_ || !window_ || pos_.IsEmpty()) return;
  // The host stays in a local until Init succeeds, so a non-null host_ implies a non-null
  // services(), which the other methods rely on. Callbacks that arrive during Init still find
  // host_ null and take the early exits. After a failure the next Arrange tries again.
  auto host = std::make_unique<Host>(this);
  host->properties = (rich_ ? TXTBIT_RICHTEXT : 0) | (multiline_ ? TXTBIT_MULTILINE : 0) |
                     (read_only_ ? TXTBIT_READONLY : 0) | TXTBIT_WORDWRAP;
  if (!host->Init(*window_)) return;
  host_ = std::move(host);
  const int bar = want_vscroll_ ? vscroll_->thickness() : 0;
  host_->SetClientRect(
      RECT{pos_.left, pos_.top, std::max(pos_.left, pos_.right - bar), pos_.bottom});
  host_->services()->TxSetText(pending_text_.c_str());
  pending_text_.clear();
  // Puts the caret at the start of the text, as SetText does.
  Send(EM_SETSEL, 0, 0);
}

std::wstring RichEdit::GetText() const {
  if (!host_) return pending_text_;
  BSTR text = nullptr;
  if (FAILED(host_->services()->TxGetText(&text)) || !text) return {};
  // The length comes from the BSTR itself, not from a search for a terminator. The caller owns the
  // string, hence the SysFreeString after the copy.
  std::wstring out(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

void RichEdit::SetText(const std::wstring& text) {
  if (!host_) {
    pending_text_ = text;
  } else {
    host_->services()->TxSetText(text.c_str());
    Send(EM_SETSEL, 0, 0);
    SetScrollPos(0);
  }
  UpdateScrollBar();
  Invalidate();
}

void RichEdit::SetRich(bool rich) {
  rich_ = rich;
  if (!host_) return;
  // The stored bits change before the notice, because the engine may ask for them again while
  // handling it. The first argument of the notice names the changed bit, the second its new value.
  host_->properties = rich ? (host_->properties | TXTBIT_RICHTEXT)
                           : (host_->properties & ~static_cast<DWORD>(TXTBIT_RICHTEXT));
  host_->services()->OnTxPropertyBitsChange(TXTBIT_RICHTEXT, rich ? TXTBIT_RICHTEXT : 0);
}

void RichEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  if (!host_) return;
  host_->properties = read_only ? (host_->properties | TXTBIT_READONLY)
                                : (host_->properties & ~static_cast<DWORD>(TXTBIT_READONLY));
  host_->services()->OnTxPropertyBitsChange(TXTBIT_READONLY, read_only ? TXTBIT_READONLY : 0);
}

std::wstring RichEdit::GetSelectedText() const {
  CHARRANGE range{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // Without an engine the range keeps its zeros and the result is empty.
  if (range.cpMax <= range.cpMin) return {};
  // One character more than the selection, for the terminator that EM_GETSELTEXT writes: positions
  // 3 to 8 need 6 characters. The resize then cuts the text to the returned count, which leaves
  // the terminator out.
  std::wstring text(static_cast<size_t>(range.cpMax - range.cpMin) + 1, L'\0');
  const LRESULT n = Send(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
  return text;
}

void RichEdit::SelectAll() {
  // From 0 to -1 means the whole text.
  Send(EM_SETSEL, 0, -1);
  Invalidate();
}

void RichEdit::Copy() { Send(WM_COPY, 0, 0); }

int RichEdit::GetScrollPos() const {
  LONG min = 0, max = 0, pos = 0, page = 0;
  BOOL enabled = FALSE;
  if (!host_ || FAILED(host_->services()->TxGetVScroll(&min, &max, &pos, &page, &enabled)))
    return 0;
  return pos;
}

int RichEdit::GetScrollRange() const {
  LONG min = 0, max = 0, pos = 0, page = 0;
  BOOL enabled = FALSE;
  if (!host_ || FAILED(host_->services()->TxGetVScroll(&min, &max, &pos, &page, &enabled)))
    return 0;
  return max - min;
}

void RichEdit::SetScrollPos(int pos) {
  POINT pt{0, pos};
  Send(EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&pt));
  UpdateScrollBar();
  Invalidate();
}

// Reads the scroll state from the engine, the only place where it is kept. With min 0, max 500 and
// page 200 the bar is needed; with max 150 it is not. When the engine reports no page, the height
// of the client rectangle stands in for it.
void RichEdit::UpdateScrollBar() {
  if (!host_ || !want_vscroll_) {
    vscroll_->SetNeeded(false);
    return;
  }
  LONG min = 0, max = 0, pos = 0, page = 0;
  BOOL enabled = FALSE;
  if (FAILED(host_->services()->TxGetVScroll(&min, &max, &pos, &page, &enabled))) return;
  const int range = max - min;
  const int view = page > 0 ? page : host_->client().bottom - host_->client().top;
  vscroll_->SetScrollInfo(range, view, pos - min);
  vscroll_->SetNeeded(range > view && view > 0);
}

void RichEdit::Arrange(const UiRect& rect, SkinContext& ctx) {
  SetPos(rect);
  EnsureHost();
  // The bar's width is set aside whenever a bar is wanted, even while it is hidden, so the text
  // does not wrap anew when it appears. std::max keeps the text rectangle from turning inside out
  // in a control narrower than the bar.
  const int bar = want_vscroll_ ? vscroll_->thickness() : 0;
  vscroll_->Arrange({rect.right - bar, rect.top, rect.right, rect.bottom}, ctx);
  if (host_) {
    host_->SetClientRect(
        RECT{rect.left, rect.top, std::max(rect.left, rect.right - bar), rect.bottom});
    UpdateScrollBar();
  }
}

bool RichEdit::Tick(uint64_t now_ms) {
  const bool own = Control::Tick(now_ms);
  // The bar's Tick stands first so that it runs even when the control itself is still animating;
  // in the other order || would skip it.
  return vscroll_->Tick(now_ms) || own;
}

Control* RichEdit::FindControlAt(UiPoint pt) {
  if (!visible_ || !pos_.Contains(pt)) return nullptr;
  // Tested before the control, which also contains the point. The bar stays reachable when
  // mouse_enabled_ is false.
  if (vscroll_->IsVisible() && vscroll_->GetPos().Contains(pt)) return vscroll_.get();
  return mouse_enabled_ ? this : nullptr;
}

void RichEdit::OnHostInvalidate() { Invalidate(); }

void RichEdit::OnHostScrollChanged() {
  UpdateScrollBar();
  Invalidate();
}

void RichEdit::OnMouseMove(UiPoint pt) {
  // The button state is inferred from the capture taken in OnLButtonDown, so the engine extends
  // the selection during a drag. Points go in unchanged, because the client rectangle uses the
  // same coordinates as pos_.
  Send(WM_MOUSEMOVE, (window_ && window_->capture_control() == this) ? MK_LBUTTON : 0,
       MAKELPARAM(pt.x, pt.y));
}

void RichEdit::OnLButtonDown(UiPoint pt) {
  SetFocus();
  if (window_) window_->SetCapture(this);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
}

void RichEdit::OnLButtonUp(UiPoint pt) {
  if (window_) window_->ReleaseCapture(this);
  Send(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

void RichEdit::OnMouseWheel(int delta) {
  if (!host_) return;
  // Three lines for each full notch of 120: a delta of 240 gives 6. A smaller delta such as 60
  // divides to 0 and is raised to one line by the loop bound.
  const int lines = std::abs(delta) / WHEEL_DELTA * 3;
  for (int i = 0; i < std::max(1, lines); ++i) {
    Send(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  }
  UpdateScrollBar();
  Invalidate();
}

bool RichEdit::OnKeyDown(UINT key) {
  if (!host_) return false;
  // Return becomes an event here and its key-down message does not reach the engine.
  if (key == VK_RETURN && want_return_) {
    FireEvent(EventType::kReturn);
    return true;
  }
  Send(WM_KEYDOWN, key, 0);
  UpdateScrollBar();
  Invalidate();
  return true;
}

bool RichEdit::OnChar(UINT ch) {
  if (!host_) return false;
  Send(WM_CHAR, ch, 0);
  Invalidate();
  return true;
}

void RichEdit::OnSetFocus() {
  Send(WM_SETFOCUS, 0, 0);
  Invalidate();
}

void RichEdit::OnKillFocus() {
  Send(WM_KILLFOCUS, 0, 0);
  Invalidate();
}

void RichEdit::PaintText(Painter& painter, SkinContext&) {
  if (!host_ || pos_.IsEmpty()) return;
  // GDI leaves alpha at 0 where it draws: render over a copy of what is
  // beneath, then put it back opaque.
  Surface scratch(pos_.Width(), pos_.Height());
  if (!scratch.IsValid()) return;
  const Surface& target = painter.surface();
  for (int y = 0; y < scratch.height(); ++y) {
    const int ty = pos_.top + y;
    // Parts of the control outside the target have no pixels to copy and are skipped.
    if (ty < 0 || ty >= target.height()) continue;
    for (int x = 0; x < scratch.width(); ++x) {
      const int tx = pos_.left + x;
      if (tx < 0 || tx >= target.width()) continue;
      scratch.pixels()[y * scratch.width() + x] = target.PixelAt(tx, ty);
    }
  }
  // The engine draws in the coordinates of pos_, while the scratch surface starts at 0. For a
  // control at (100, 50) the origin (-100, -50) puts that point on pixel (0, 0).
  SetViewportOrgEx(scratch.dc(), -pos_.left, -pos_.top, nullptr);
  const RECT& client = host_->client();
  RECTL bounds{client.left, client.top, client.right, client.bottom};
  RECT update = client;
  host_->services()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, scratch.dc(), nullptr, &bounds,
                            nullptr, &update, nullptr, 0, TXTVIEW_ACTIVE);
  SetViewportOrgEx(scratch.dc(), 0, 0, nullptr);
  // GDI may still hold drawing calls in its batch; they must be finished before the pixels are
  // read directly.
  GdiFlush();
  painter.BlitOpaque(scratch, pos_);
}

void RichEdit::PaintChildren(Painter& painter, SkinContext& ctx) {
  if (vscroll_->IsVisible()) vscroll_->Paint(painter, ctx);
}

}  // namespace ui
