/*
 * Serves a window's controls to assistive technology as COM objects with the IAccessible
 * interface. Each object stands for one control, or for the window's client area when control_ is
 * null. Calls that take a child id first go through Resolve, which picks the target object and
 * fails once tree_ is null; the answer then comes from the functions in accessible_info. Parents,
 * children, hit tests and posted actions come from the shared AccessibleTree. Objects and strings
 * handed out belong to the caller, while pointers passed around inside are borrowed.
 */
#include "toolkit/access/accessible_object.h"

#include <string>
#include <vector>

#include "toolkit/access/accessible_info.h"
#include "toolkit/access/accessible_tree.h"
#include "toolkit/access/oleacc_functions.h"
#include "toolkit/controls/control.h"
#include "toolkit/window/window.h"

namespace ui {

namespace {

// Answers for an object whose window has gone.
constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

// An empty text is answered with S_FALSE and a null string, the way to say that a property has no
// value. Otherwise the caller owns the new BSTR and must free it.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Answers CHILDID_SELF when the result is the object being asked, otherwise a pointer with a
// reference added for the caller. `object` must not be null unless `self` is too.
void SetObject(VARIANT* out, AccessibleObject* object, const AccessibleObject* self) {
  VariantInit(out);
  if (object == self) {
    out->vt = VT_I4;
    out->lVal = CHILDID_SELF;
  } else {
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
    object->AddRef();
  }
}

std::wstring WindowTitle(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return std::wstring();
  // One extra character holds the terminator that GetWindowTextW writes. The resize then trims to
  // the count really copied, which can be shorter if the title changed between the two calls.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, &text[0], length + 1)));
  return text;
}

}  // namespace

AccessibleObject::AccessibleObject(AccessibleTree* tree, Control* control, long id)
    : tree_(tree), control_(control), id_(id) {}

HRESULT AccessibleObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer serves all
  // three interfaces.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidAccessible) {
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG AccessibleObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG AccessibleObject::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// Reports no type information. The other IDispatch methods return E_NOTIMPL, so clients have to
// call through the IAccessible interface itself.
HRESULT AccessibleObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT AccessibleObject::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT AccessibleObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT AccessibleObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
  return E_NOTIMPL;
}

// Zero means this object, a positive number is a position among its children counted from 1, and a
// negative number is looked up as an id in the whole tree. With three children, 2 gives
// children[1] and 4 gives E_INVALIDARG. The target is returned without an added reference, so
// callers that hand it out must add one.
HRESULT AccessibleObject::Resolve(const VARIANT& child, AccessibleObject** target) {
  *target = nullptr;
  if (!tree_) return kGone;
  if (child.vt != VT_I4) return E_INVALIDARG;
  if (child.lVal == CHILDID_SELF) {
    *target = this;
  } else if (child.lVal > 0) {
    const std::vector<AccessibleObject*> children = tree_->ChildrenOf(*this);
    if (static_cast<size_t>(child.lVal) <= children.size()) *target = children[child.lVal - 1];
  } else {
    *target = tree_->FindById(child.lVal);
  }
  return *target ? S_OK : E_INVALIDARG;
}

HRESULT AccessibleObject::ResolveForAnswer(const VARIANT& child, VARIANT* out,
                                           AccessibleObject** target) {
  *target = nullptr;
  if (!out) return E_POINTER;
  // Initialises the answer before resolving, so the caller gets an empty VARIANT on failure. The
  // old contents are not released, because an out parameter may hold garbage.
  VariantInit(out);
  return Resolve(child, target);
}

HRESULT AccessibleObject::get_accParent(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (!tree_) return kGone;
  if (AccessibleObject* up = tree_->ParentOf(*this)) {
    *parent = up;
    up->AddRef();
    return S_OK;
  }
  // The client area's parent is the window's own standard object.
  const auto create = Oleacc().create_std_accessible_object;
  // Without the system function there is no outer object to offer, so the client area reports no
  // parent.
  if (!create) return S_FALSE;
  IAccessible* window_object = nullptr;
  const HRESULT hr = create(tree_->window().GetHWND(), OBJID_WINDOW, kIidAccessible,
                            reinterpret_cast<void**>(&window_object));
  // The new object already carries the reference that the caller will own, so no AddRef follows.
  if (FAILED(hr) || !window_object) return FAILED(hr) ? hr : S_FALSE;
  *parent = window_object;
  return S_OK;
}

HRESULT AccessibleObject::get_accChildCount(long* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!tree_) return kGone;
  *count = static_cast<long>(tree_->ChildrenOf(*this).size());
  return S_OK;
}

// Every child is a full object, so a valid id yields a pointer. CHILDID_SELF returns this object.
HRESULT AccessibleObject::get_accChild(VARIANT child, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  *out = target;
  target->AddRef();
  return S_OK;
}

HRESULT AccessibleObject::get_accName(VARIANT child, BSTR* name) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  // The client area has no control to name it, so it takes the window's title.
  return ReturnText(target->control_ ? AccessibleName(*target->control_)
                                     : WindowTitle(tree_->window().GetHWND()),
                    name);
}

HRESULT AccessibleObject::get_accValue(VARIANT child, BSTR* value) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  return ReturnText(target->control_ ? AccessibleValue(*target->control_) : std::wstring(), value);
}

HRESULT AccessibleObject::get_accDescription(VARIANT child, BSTR* description) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  return ReturnText(
      target->control_ ? AccessibleDescription(*target->control_) : std::wstring(), description);
}

HRESULT AccessibleObject::get_accRole(VARIANT child, VARIANT* role) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = ResolveForAnswer(child, role, &target);
  if (FAILED(hr)) return hr;
  role->vt = VT_I4;
  // The object without a control is the window's client area.
  role->lVal = target->control_ ? AccessibleRole(*target->control_) : ROLE_SYSTEM_CLIENT;
  return S_OK;
}

HRESULT AccessibleObject::get_accState(VARIANT child, VARIANT* state) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = ResolveForAnswer(child, state, &target);
  if (FAILED(hr)) return hr;
  state->vt = VT_I4;
  // tree_ can be used here without a test, since a successful Resolve has already shown that it is
  // not null.
  const HWND hwnd = tree_->window().GetHWND();
  if (target->control_) {
    state->lVal = AccessibleState(*target->control_, tree_->WindowHasFocus());
  } else {
    state->lVal = STATE_SYSTEM_FOCUSABLE;
    if (!IsWindowVisible(hwnd)) state->lVal |= STATE_SYSTEM_INVISIBLE;
    if (tree_->WindowHasFocus()) state->lVal |= STATE_SYSTEM_FOCUSED;
  }
  return S_OK;
}

// No help text exists, so the answer is S_FALSE with a null string.
HRESULT AccessibleObject::get_accHelp(VARIANT, BSTR* help) { return ReturnText({}, help); }

HRESULT AccessibleObject::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
  if (file) *file = nullptr;
  if (topic) *topic = 0;
  return S_FALSE;
}

HRESULT AccessibleObject::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
  return ReturnText({}, shortcut);
}

// Starts at the focused control's object and climbs through its parents. If this object is on that
// path it answers with the focused one, or with CHILDID_SELF when it is the focused one; objects
// in other branches answer S_FALSE.
HRESULT AccessibleObject::get_accFocus(VARIANT* focus) {
  if (!focus) return E_POINTER;
  VariantInit(focus);
  if (!tree_) return kGone;
  if (!tree_->WindowHasFocus()) return S_FALSE;
  Control* focused = tree_->window().focus_control();
  AccessibleObject* object = focused ? tree_->ObjectFor(focused) : nullptr;
  // Focus on nothing, or on a control without an object, is reported as focus on the client area.
  if (!object) object = tree_->Root();
  // Only the focus inside this object's part of the tree.
  for (AccessibleObject* o = object; o; o = tree_->ParentOf(*o)) {
    if (o == this) {
      SetObject(focus, object, this);
      return S_OK;
    }
  }
  return S_FALSE;
}

// Controls have no selection to report, so a live tree answers S_FALSE with an empty VARIANT.
HRESULT AccessibleObject::get_accSelection(VARIANT* selection) {
  if (!selection) return E_POINTER;
  VariantInit(selection);
  return tree_ ? S_FALSE : kGone;
}

HRESULT AccessibleObject::get_accDefaultAction(VARIANT child, BSTR* action) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  return ReturnText(target->control_ ? DefaultAction(*target->control_) : std::wstring(), action);
}

HRESULT AccessibleObject::accSelect(long flags, VARIANT child) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  Control* control = target->control_;
  // Only the plain focus request is accepted; the flag combined with others is refused. The client
  // area has no control to focus, so it is refused as well.
  if (flags != SELFLAG_TAKEFOCUS || !control || !control->AcceptsFocus() ||
      !control->IsEnabled() || !IsShown(*control)) {
    return E_INVALIDARG;
  }
  control->SetFocus();
  return S_OK;
}

HRESULT AccessibleObject::accLocation(long* left, long* top, long* width, long* height,
                                      VARIANT child) {
  if (!left || !top || !width || !height) return E_POINTER;
  *left = *top = *width = *height = 0;
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  const HWND hwnd = tree_->window().GetHWND();
  RECT rect{};
  if (target->control_) {
    // A hidden control has no place on screen, so the zeros set above stay in the answer.
    if (!IsShown(*target->control_)) return S_FALSE;
    const UiRect& pos = target->control_->GetPos();
    rect = {pos.left, pos.top, pos.right, pos.bottom};
  } else {
    GetClientRect(hwnd, &rect);
  }
  // Treats the rectangle as two points and maps them from client to screen coordinates. A control
  // at 10,20,110,60 in a client area that starts at 500,300 is reported as left 510, top 320,
  // width 100, height 40.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  *left = rect.left;
  *top = rect.top;
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
  return S_OK;
}

HRESULT AccessibleObject::accNavigate(long direction, VARIANT start, VARIANT* end) {
  AccessibleObject* from = nullptr;
  const HRESULT hr = ResolveForAnswer(start, end, &from);
  if (FAILED(hr)) return hr;
  AccessibleObject* found = nullptr;
  if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
    const std::vector<AccessibleObject*> children = tree_->ChildrenOf(*from);
    if (!children.empty()) {
      found = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
    }
  } else if (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS) {
    AccessibleObject* parent = tree_->ParentOf(*from);
    // The root has no siblings, so moving sideways from it finds nothing.
    if (!parent) return S_FALSE;
    const std::vector<AccessibleObject*> siblings = tree_->ChildrenOf(*parent);
    // At either end of the list `found` stays null and the answer is S_FALSE; navigation does not
    // wrap around.
    for (size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i] != from) continue;
      if (direction == NAVDIR_NEXT && i + 1 < siblings.size()) found = siblings[i + 1];
      if (direction == NAVDIR_PREVIOUS && i > 0) found = siblings[i - 1];
    }
  } else {
    return E_NOTIMPL;  // spatial directions
  }
  if (!found) return S_FALSE;
  // Passing null for self makes the answer an object pointer in every case, because CHILDID_SELF
  // would not tell the client where it has moved.
  SetObject(end, found, nullptr);
  return S_OK;
}

HRESULT AccessibleObject::accHitTest(long x, long y, VARIANT* child) {
  if (!child) return E_POINTER;
  VariantInit(child);
  if (!tree_) return kGone;
  POINT pt{x, y};
  // Clients ask in screen coordinates, while control positions are relative to the client area.
  ScreenToClient(tree_->window().GetHWND(), &pt);
  AccessibleObject* hit = tree_->HitTest(*this, {pt.x, pt.y});
  if (!hit) return S_FALSE;
  // A hit on this object itself comes back as CHILDID_SELF, and a miss has already returned
  // S_FALSE.
  SetObject(child, hit, this);
  return S_OK;
}

HRESULT AccessibleObject::accDoDefaultAction(VARIANT child) {
  AccessibleObject* target = nullptr;
  const HRESULT hr = Resolve(child, &target);
  if (FAILED(hr)) return hr;
  Control* control = target->control_;
  // A target without an action is told apart from one that has an action but is disabled or
  // hidden, which gets E_FAIL below.
  if (!control || DefaultAction(*control).empty()) return DISP_E_MEMBERNOTFOUND;
  if (!control->IsEnabled() || !IsShown(*control)) return E_FAIL;
  // Runs after this call returns, like a click from the message queue.
  return tree_->PostDefaultAction(*target) ? S_OK : E_FAIL;
}

// Clients can read names and values but not change them through this interface.
HRESULT AccessibleObject::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT AccessibleObject::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

}  // namespace ui
