// What assistive technology and keyboard users get from a window built from a
// layout: the accessible tree (roles, names, values, states), default actions
// through the click path, locations and hit tests, events, the keyboard's
// focus order, the close key and the focus mark.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>
#include <vector>

#include "window_fixture.h"
#include "toolkit/access/oleacc_functions.h"
#include "toolkit/render/surface.h"
#include "toolkit/ui_toolkit.h"

namespace {

using ui::kIidAccessible;

// A window whose layout comes from the constructor's text. It records the name of each control
// whose click reaches the root, in order, so a test can tell whether an action really ran.
class TestWindow : public ui::WindowImplBase {
 public:
  explicit TestWindow(const std::wstring& layout) { SetLayoutText(layout); }
  std::vector<std::wstring> clicks;

 protected:
  std::wstring GetWindowClassName() const override { return L"vx_access_test"; }
  std::wstring GetSkinFolder() override { return L"test"; }
  std::wstring GetSkinFile() override { return L"inline.xml"; }
  void InitWindow() override {
    GetRoot()->AttachBubbledEvent(ui::EventType::kClick, [this](const ui::EventArgs& args) {
      clicks.push_back(args.sender->GetName());
      return false;
    });
  }
  // The fixture's unique_ptr owns this object, so it must not delete itself here; that would free
  // it twice.
  void OnFinalMessage(HWND) override {}
};

// Drains the queue and returns without waiting. Default actions, out-of-context events and the
// close request take effect only once this runs, so tests check before and after it.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Two pages; the second hidden. Spacers and the unnamed row stay out of the tree.
const wchar_t kLayout[] =
    L"<Window size=\"300,200\"><VBox name=\"tabs\" bkcolor=\"white\">"
    L"<VBox name=\"one\" accname=\"Page one\">"
    L"<HBox height=\"20\"><Label width=\"100\" text=\"Title\"/><Label width=\"stretch\"/>"
    L"<Button name=\"closebtn\" width=\"10\" height=\"10\" accname=\"Close\" tooltiptext=\"Close\"/>"
    L"</HBox>"
    L"<CheckBox name=\"agree\" width=\"80\" height=\"16\" text=\"I agree\" selected=\"true\"/>"
    L"<Progress name=\"bar\" width=\"200\" height=\"10\" accname=\"Progress\" value=\"40\"/>"
    L"<Label name=\"path\" width=\"200\" height=\"20\" accname=\"Folder\" text=\"C:\\Apps\"/>"
    L"<HBox height=\"30\"><Button name=\"ok\" width=\"60\" height=\"30\" text=\"OK\" "
    L"initialfocus=\"true\" focuscolor=\"#FFFF0000\" focusinset=\"2,2,2,2\"/>"
    L"<Button name=\"link\" width=\"60\" height=\"30\" text=\"More\" tooltiptext=\"Opens more\"/>"
    L"</HBox></VBox>"
    L"<VBox name=\"two\" accname=\"Page two\" visible=\"false\">"
    L"<Button name=\"next\" width=\"60\" height=\"30\" text=\"Next\" initialfocus=\"true\"/>"
    L"</VBox></VBox></Window>";

// Lets a unique_ptr hold a COM pointer. AccRef adopts the reference it is given and adds none, so
// a borrowed pointer needs an AddRef first.
struct Releaser {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
using AccRef = std::unique_ptr<IAccessible, Releaser>;

// Wraps a child id the way IAccessible methods expect it: CHILDID_SELF (0) means the object
// itself, and children count from 1.
VARIANT Id(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// Takes ownership of the string and frees it, so each BSTR may be passed once only. Null gives
// empty text.
std::wstring Str(BSTR b) {
  std::wstring s = b ? std::wstring(b, SysStringLen(b)) : std::wstring();
  SysFreeString(b);
  return s;
}

// One object of the flattened tree; the depth together with the row order is enough to recover the
// nesting.
struct Row {
  int depth;
  long role;
  std::wstring name;
  std::wstring value;
  long state;
};

AccRef ChildAt(IAccessible* acc, long index) {
  IDispatch* dispatch = nullptr;
  // Compared with S_OK, not tested with SUCCEEDED: S_FALSE is a success code too, but comes
  // without an object to query.
  if (acc->get_accChild(Id(index), &dispatch) != S_OK) return nullptr;
  IAccessible* child = nullptr;
  dispatch->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&child));
  // QueryInterface took a reference of its own, which the returned AccRef adopts, so the dispatch
  // reference has to go here.
  dispatch->Release();
  return AccRef(child);
}

// Adds an object before its children, so the rows come out in depth-first order. The temporary
// AccRef in the recursive call keeps each child alive until its whole subtree has been walked.
void Walk(IAccessible* acc, int depth, std::vector<Row>* rows) {
  VARIANT role, state;
  acc->get_accRole(Id(CHILDID_SELF), &role);
  acc->get_accState(Id(CHILDID_SELF), &state);
  BSTR name = nullptr, value = nullptr;
  acc->get_accName(Id(CHILDID_SELF), &name);
  acc->get_accValue(Id(CHILDID_SELF), &value);
  rows->push_back({depth, role.lVal, Str(name), Str(value), state.lVal});
  long count = 0;
  acc->get_accChildCount(&count);
  for (long i = 1; i <= count; ++i) Walk(ChildAt(acc, i).get(), depth + 1, rows);
}

// The named object, searched depth first.
AccRef Find(IAccessible* acc, const std::wstring& name) {
  BSTR b = nullptr;
  acc->get_accName(Id(CHILDID_SELF), &b);
  if (Str(b) == name) {
    // The caller's pointer is only borrowed, while the returned AccRef will release it; without
    // this the object would lose a reference it still needs.
    acc->AddRef();
    return AccRef(acc);
  }
  long count = 0;
  acc->get_accChildCount(&count);
  for (long i = 1; i <= count; ++i) {
    // The first match ends the search, so of two objects with the same name the earlier one in
    // tree order is found.
    if (AccRef found = Find(ChildAt(acc, i).get(), name)) return found;
  }
  return nullptr;
}

class AccessTest : public toolkit_test::FixtureSkinTest {
 protected:
  // COM starts before the shared set-up and ends after the shared tear-down, so whatever those
  // create lives within its lifetime.
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    FixtureSkinTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    FixtureSkinTest::TearDownTestSuite();
    CoUninitialize();
  }

  void SetUp() override {
    window_ = std::make_unique<TestWindow>(kLayout);
    hwnd_ = window_->Create(nullptr, L"Access test", 0x00CE0000, 0, true, RECT{});
    ASSERT_NE(hwnd_, nullptr);
    window_->ShowWindow(true, true);
    // The tests expect focused states, so the window needs the real keyboard focus; pumping then
    // lets the messages from showing and focusing it settle.
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    Pump();
  }
  void TearDown() override {
    // Some tests destroy the window themselves. The handle goes first here, and the TestWindow
    // object follows when the fixture is destroyed.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

  // Asks for the client object through oleacc, the way assistive technology does. A failure is
  // recorded but does not stop the test, and the result is then null.
  AccRef Client() {
    IAccessible* acc = nullptr;
    EXPECT_EQ(AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible,
                                         reinterpret_cast<void**>(&acc)),
              S_OK);
    return AccRef(acc);
  }

  std::unique_ptr<TestWindow> window_;
  HWND hwnd_ = nullptr;
};

constexpr long kFocusable = STATE_SYSTEM_FOCUSABLE;
// A control on a hidden page carries both flags, as the "Page two" and "Next" rows show.
constexpr long kHidden = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
constexpr long kReadOnly = STATE_SYSTEM_READONLY;

TEST_F(AccessTest, TreeMirrorsTheControlsWithRolesNamesValuesAndStates) {
  AccRef client = Client();
  ASSERT_TRUE(client);
  std::vector<Row> rows;
  Walk(client.get(), 0, &rows);
  // DEFAULT goes with the layout's initialfocus: OK and the hidden Next both have it, but only OK
  // is focused as well.
  const long focused = kFocusable | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_DEFAULT;
  // The "tabs" box has a name but no accname and gets no row, so both pages sit right under the
  // client. The unnamed rows are skipped too, which puts their buttons at depth 2.
  const std::vector<Row> expected = {
      {0, ROLE_SYSTEM_CLIENT, L"Access test", L"", kFocusable | STATE_SYSTEM_FOCUSED},
      {1, ROLE_SYSTEM_GROUPING, L"Page one", L"", 0},
      {2, ROLE_SYSTEM_STATICTEXT, L"Title", L"", kReadOnly},
      {2, ROLE_SYSTEM_PUSHBUTTON, L"Close", L"", kFocusable},
      {2, ROLE_SYSTEM_CHECKBUTTON, L"I agree", L"", kFocusable | STATE_SYSTEM_CHECKED},
      {2, ROLE_SYSTEM_PROGRESSBAR, L"Progress", L"40%", kReadOnly},
      {2, ROLE_SYSTEM_STATICTEXT, L"Folder", L"C:\\Apps", kReadOnly},
      {2, ROLE_SYSTEM_PUSHBUTTON, L"OK", L"", focused},
      {2, ROLE_SYSTEM_PUSHBUTTON, L"More", L"", kFocusable},
      {1, ROLE_SYSTEM_GROUPING, L"Page two", L"", kHidden},
      {2, ROLE_SYSTEM_PUSHBUTTON, L"Next", L"", kHidden | kFocusable | STATE_SYSTEM_DEFAULT},
  };
  // Stops the test on a mismatch, since the loop indexes both lists by the same count.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rows[i].depth, expected[i].depth);
    EXPECT_EQ(rows[i].role, expected[i].role);
    EXPECT_EQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].value, expected[i].value);
    EXPECT_EQ(rows[i].state, expected[i].state);
  }

  AccRef more = Find(client.get(), L"More");
  BSTR text = nullptr;
  more->get_accDescription(Id(CHILDID_SELF), &text);
  EXPECT_EQ(Str(text), L"Opens more");
  IDispatch* parent = nullptr;
  // The parent skips the unnamed HBox around the button and gives the page, in agreement with the
  // depths above.
  ASSERT_EQ(more->get_accParent(&parent), S_OK);
  IAccessible* page = nullptr;
  parent->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&page));
  parent->Release();
  page->get_accName(Id(CHILDID_SELF), &text);
  EXPECT_EQ(Str(text), L"Page one");
  // Navigation agrees with the child order.
  VARIANT next;
  ASSERT_EQ(more->accNavigate(NAVDIR_PREVIOUS, Id(CHILDID_SELF), &next), S_OK);
  ASSERT_EQ(next.vt, VT_DISPATCH);
  AccRef ok;
  {
    IAccessible* p = nullptr;
    next.pdispVal->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&p));
    // Clearing the variant releases its own reference; this must come after QueryInterface, which
    // has by then secured a separate one in p.
    VariantClear(&next);
    ok.reset(p);
  }
  ok->get_accName(Id(CHILDID_SELF), &text);
  EXPECT_EQ(Str(text), L"OK");
  // This pointer is held raw, not in an AccRef, so it is released by hand.
  page->Release();
}

TEST_F(AccessTest, DefaultActionsGoThroughTheClickPath) {
  AccRef client = Client();
  AccRef ok = Find(client.get(), L"OK");
  AccRef agree = Find(client.get(), L"I agree");
  AccRef bar = Find(client.get(), L"Progress");
  BSTR text = nullptr;
  ok->get_accDefaultAction(Id(CHILDID_SELF), &text);
  EXPECT_FALSE(Str(text).empty());
  EXPECT_EQ(ok->accDoDefaultAction(Id(CHILDID_SELF)), S_OK);
  EXPECT_EQ(agree->accDoDefaultAction(Id(CHILDID_SELF)), S_OK);
  // A progress bar has nothing to perform, so the call is refused at once and nothing is queued.
  EXPECT_EQ(bar->accDoDefaultAction(Id(CHILDID_SELF)), DISP_E_MEMBERNOTFOUND);
  EXPECT_TRUE(window_->clicks.empty()) << "runs from the queue, after the client's call";
  Pump();
  // Only the button shows up as a click. The check box ran its action too, but as a toggle: the
  // layout starts it selected, so one action leaves it clear.
  EXPECT_EQ(window_->clicks, std::vector<std::wstring>{L"ok"});
  EXPECT_FALSE(window_->FindControlAs<ui::CheckBox>(L"agree")->IsSelected());
  VARIANT state;
  agree->get_accState(Id(CHILDID_SELF), &state);
  EXPECT_EQ(state.lVal & STATE_SYSTEM_CHECKED, 0);

  // A disabled or hidden button does nothing.
  window_->FindControl(L"ok")->SetEnabled(false);
  // Refusal comes straight from the call, unlike the S_OK above, which only means the action was
  // queued.
  EXPECT_EQ(ok->accDoDefaultAction(Id(CHILDID_SELF)), E_FAIL);
  ok->get_accState(Id(CHILDID_SELF), &state);
  EXPECT_TRUE(state.lVal & STATE_SYSTEM_UNAVAILABLE);
  AccRef next = Find(client.get(), L"Next");
  EXPECT_EQ(next->accDoDefaultAction(Id(CHILDID_SELF)), E_FAIL);
  Pump();
  // Still the one click from before: pumping shows that the refused calls left nothing in the
  // queue.
  EXPECT_EQ(window_->clicks.size(), 1u);
}

TEST_F(AccessTest, LocationsAreOnTheScreenAndHitTestsFindTheTopmostObject) {
  AccRef client = Client();
  AccRef ok = Find(client.get(), L"OK");
  // Control positions are relative to the client area, while accLocation answers in screen pixels,
  // so the expected corner is this position plus the client's origin.
  const ui::UiRect& pos = window_->FindControl(L"ok")->GetPos();
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  long x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(ok->accLocation(&x, &y, &w, &h, Id(CHILDID_SELF)), S_OK);
  EXPECT_EQ(x, origin.x + pos.left);
  EXPECT_EQ(y, origin.y + pos.top);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 30);

  VARIANT hit;
  // A point 5 px inside the button's corner; the hit comes back as an object of its own, not as a
  // child id.
  ASSERT_EQ(client->accHitTest(x + 5, y + 5, &hit), S_OK);
  ASSERT_EQ(hit.vt, VT_DISPATCH);
  IAccessible* found = nullptr;
  hit.pdispVal->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&found));
  VariantClear(&hit);
  BSTR name = nullptr;
  found->get_accName(Id(CHILDID_SELF), &name);
  found->Release();
  EXPECT_EQ(Str(name), L"OK");
  // The shadow margin belongs to the client object itself.
  ASSERT_EQ(client->accHitTest(origin.x + 2, origin.y + 2, &hit), S_OK);
  // A plain id of CHILDID_SELF means the point hit the object that was asked and none of its
  // children.
  EXPECT_EQ(hit.vt, VT_I4);
  EXPECT_EQ(hit.lVal, CHILDID_SELF);
}

// Collects the events of the window's client area, with the name of the object.
std::vector<std::pair<DWORD, std::wstring>>* g_events = nullptr;

// Resolves each event to an object the way a client would and stores it with the object's name.
// The name stays empty when the object cannot be resolved.
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                         DWORD) {
  // The hook also reports other objects, such as the window itself or the caret; only those of the
  // client area are kept.
  if (!g_events || object != OBJID_CLIENT) return;
  IAccessible* acc = nullptr;
  VARIANT v;
  VariantInit(&v);
  std::wstring name;
  if (AccessibleObjectFromEvent(hwnd, object, child, &acc, &v) == S_OK) {
    BSTR b = nullptr;
    // Passes on the id that came back with the object, because an event may refer to a child of
    // acc instead of acc itself.
    acc->get_accName(v, &b);
    name = Str(b);
    acc->Release();
  }
  g_events->push_back({event, name});
}

TEST_F(AccessTest, ChangesAreAnnouncedAsEvents) {
  std::vector<std::pair<DWORD, std::wstring>> events;
  g_events = &events;
  // The range from SHOW to VALUECHANGE also covers HIDE, FOCUS and STATECHANGE. Out-of-context
  // events are delivered through this thread's message loop, so the callback needs the Pump below
  // and looks names up after the changes are made.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr,
                                       OnWinEvent, GetCurrentProcessId(), 0,
                                       WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  window_->FindControlAs<ui::Progress>(L"bar")->SetValue(75);
  window_->FindControlAs<ui::CheckBox>(L"agree")->Selected(false, true);
  // The label's accname is its name and its text is its value, so new text is announced as a value
  // change.
  window_->FindControlAs<ui::Label>(L"path")->SetText(L"D:\\Other");
  window_->FindControl(L"one")->SetVisible(false);
  window_->FindControl(L"two")->SetVisible(true);
  window_->LayoutNow();  // the page change moves the focus
  Pump();
  EXPECT_EQ(window_->focus_control(), window_->FindControl(L"next"));
  // Unhooked before the pointer is cleared, and both before the local vector it points to goes out
  // of scope.
  UnhookWinEvent(hook);
  g_events = nullptr;
  const std::vector<std::pair<DWORD, std::wstring>> expected = {
      {EVENT_OBJECT_VALUECHANGE, L"Progress"}, {EVENT_OBJECT_STATECHANGE, L"I agree"},
      {EVENT_OBJECT_VALUECHANGE, L"Folder"},   {EVENT_OBJECT_HIDE, L"Page one"},
      {EVENT_OBJECT_SHOW, L"Page two"},        {EVENT_OBJECT_FOCUS, L"Next"},
  };
  // The lists must match exactly, so an extra, repeated or reordered event fails the test as well.
  EXPECT_EQ(events, expected);
}

TEST_F(AccessTest, ObjectsKeptByAClientAnswerNotConnectedOnceTheWindowIsGone) {
  AccRef client = Client();
  AccRef ok = Find(client.get(), L"OK");
  DestroyWindow(hwnd_);
  // Destroying the window leaves the TestWindow object; freeing that too means the objects still
  // held must answer without touching any control.
  window_.reset();
  BSTR name = nullptr;
  EXPECT_EQ(ok->get_accName(Id(CHILDID_SELF), &name), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(client->accDoDefaultAction(Id(CHILDID_SELF)), CO_E_OBJNOTCONNECTED);
}

// "(none)" keeps a missing focus distinct from a focused control without a name.
std::wstring FocusName(ui::Window& window) {
  ui::Control* focus = window.focus_control();
  return focus ? focus->GetName() : L"(none)";
}

TEST_F(AccessTest, KeyboardMovesTheFocusInLayoutOrderAndShowsTheMarkAfterUse) {
  EXPECT_EQ(FocusName(*window_), L"ok") << "the page opens on its initial focus";
  const ui::UiRect pos = window_->FindControl(L"ok")->GetPos();
  // The mark's left edge: 2 px in, drawn on the pixel right of that line.
  auto mark_on_ok = [&] {
    // Repaints first, because the pixel is read from the surface and would otherwise show the
    // state of the last paint. The colour compared is the layout's focuscolor.
    window_->PaintNow();
    return window_->surface()->PixelAt(pos.left + 3, pos.top + 10) == 0xFFFF0000u;
  };
  EXPECT_FALSE(mark_on_ok()) << "no mark before the keyboard is used";

  // WM_KEYDOWN carries no Shift state, so it is set in the thread's keyboard state, where
  // GetKeyState looks. SendMessage returns after the key is handled, so Shift can be cleared right
  // away.
  auto press = [&](WPARAM key, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(hwnd_, WM_KEYDOWN, key, 0);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  };
  // Starting from ok, Tab goes to link, wraps to closebtn and reaches agree; Shift+Tab then goes
  // back to closebtn, wraps to link and ends on ok, where the mark is checked.
  struct Step {
    bool shift;
    const wchar_t* focus;
  };
  // Page one's order: closebtn, agree, ok, link; the hidden page is skipped.
  const Step steps[] = {{false, L"link"},    {false, L"closebtn"}, {false, L"agree"},
                        {true, L"closebtn"}, {true, L"link"},      {true, L"ok"}};
  for (const Step& step : steps) {
    press(VK_TAB, step.shift);
    EXPECT_EQ(FocusName(*window_), step.focus);
  }
  EXPECT_TRUE(mark_on_ok()) << "the mark shows after keyboard use";

  press(VK_TAB, true);  // back to the check box
  // Space acts on the focused control, so going on with the focus elsewhere would test the wrong
  // one.
  ASSERT_EQ(FocusName(*window_), L"agree");
  press(VK_SPACE, false);
  EXPECT_FALSE(window_->FindControlAs<ui::CheckBox>(L"agree")->IsSelected());
  EXPECT_FALSE(mark_on_ok()) << "the mark follows the focus";
  // Toggling the check box with the keyboard raises no click either.
  EXPECT_TRUE(window_->clicks.empty());

  // Esc is a close request.
  press(VK_ESCAPE, false);
  // The key only requests the close; the window is still there until the queue is pumped.
  EXPECT_TRUE(IsWindow(hwnd_));
  Pump();
  EXPECT_FALSE(IsWindow(hwnd_));
  // The result can still be read because window_ keeps the object alive after its handle is gone.
  EXPECT_EQ(window_->close_result(), 0u);
}

}  // namespace
