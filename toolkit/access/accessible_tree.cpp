#include "toolkit/access/accessible_tree.h"

#include <objbase.h>

#include "toolkit/access/accessible_info.h"
#include "toolkit/access/accessible_object.h"
#include "toolkit/access/oleacc_functions.h"
#include "toolkit/controls/box.h"
#include "toolkit/window/window.h"

namespace ui {

AccessibleTree::AccessibleTree(Window& window) : window_(window) {}

AccessibleTree::~AccessibleTree() {
  // Clients may still hold objects: they stay valid COM objects that answer
  // "not connected", and COM drops its stubs for them before the apartment goes.
  auto release = [](AccessibleObject* object) {
    object->Detach();
    CoDisconnectObject(static_cast<IAccessible*>(object), 0);
    object->Release();
  };
  for (auto& entry : objects_) release(entry.second);
  if (root_) release(root_);
  // COM stays initialised on this thread: a client's late calls (Release when
  // it lets go) must still find the apartment; Wine's RPC threads fault when
  // they arrive after it has gone.
}

void AccessibleTree::EnsureCom() {
  // Once per thread and kept for its life (see the destructor); a thread
  // already in the multithreaded apartment marshals just as well.
  static thread_local const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)init;
}

LRESULT AccessibleTree::OnGetObject(WPARAM wparam, LPARAM lparam, bool* handled) {
  *handled = false;
  if (static_cast<LONG>(static_cast<DWORD>(lparam)) != OBJID_CLIENT) return 0;
  const auto lresult_from_object = Oleacc().lresult_from_object;
  if (!lresult_from_object) return 0;
  EnsureCom();
  *handled = true;
  return lresult_from_object(kIidAccessible, wparam, static_cast<IAccessible*>(Root()));
}

AccessibleObject* AccessibleTree::Root() {
  if (!root_) root_ = new AccessibleObject(this, nullptr, CHILDID_SELF);
  return root_;
}

AccessibleObject* AccessibleTree::ObjectFor(Control* control) {
  if (!control || control->GetWindow() != &window_ || !IsExposed(*control)) return nullptr;
  auto it = objects_.find(control);
  if (it != objects_.end()) return it->second;
  auto* object = new AccessibleObject(this, control, next_id_--);
  objects_[control] = object;
  by_id_[object->id()] = object;
  return object;
}

AccessibleObject* AccessibleTree::FindById(long id) {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

std::vector<AccessibleObject*> AccessibleTree::ChildrenOf(const AccessibleObject& object) {
  std::vector<AccessibleObject*> result;
  const Control* control = object.control() ? object.control() : window_.GetRoot();
  if (!control) return result;
  for (Control* child : ExposedChildren(*control)) {
    if (AccessibleObject* o = ObjectFor(child)) result.push_back(o);
  }
  return result;
}

AccessibleObject* AccessibleTree::ParentOf(const AccessibleObject& object) {
  if (!object.control()) return nullptr;
  Control* parent = ExposedParent(*object.control());
  return parent ? ObjectFor(parent) : Root();
}

AccessibleObject* AccessibleTree::HitTest(AccessibleObject& object, UiPoint pt) {
  const Control* control = object.control() ? object.control() : window_.GetRoot();
  if (!control || !IsShown(*control) || !control->GetPos().Contains(pt)) return nullptr;
  // Later children are painted over earlier ones.
  const std::vector<AccessibleObject*> children = ChildrenOf(object);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (AccessibleObject* hit = HitTest(**it, pt)) return hit;
  }
  return &object;
}

bool AccessibleTree::WindowHasFocus() const {
  return window_.GetHWND() && GetFocus() == window_.GetHWND();
}

void AccessibleTree::Notify(Control* control, DWORD event) {
  const HWND hwnd = window_.GetHWND();
  if (!hwnd || !control) return;
  AccessibleObject* object = ObjectFor(control);
  if (!object) return;
  // A labelled text's text is its value, not its name.
  if (event == EVENT_OBJECT_NAMECHANGE && !AccessibleValue(*control).empty()) {
    event = EVENT_OBJECT_VALUECHANGE;
  }
  NotifyWinEvent(event, hwnd, OBJID_CLIENT, object->id());
}

bool AccessibleTree::PostDefaultAction(const AccessibleObject& object) {
  const HWND hwnd = window_.GetHWND();
  return hwnd && PostMessageW(hwnd, kAccessibleActionMessage, 0, object.id());
}

void AccessibleTree::RunDefaultAction(long id) {
  AccessibleObject* object = FindById(id);
  Control* control = object ? object->control() : nullptr;
  if (control && IsShown(*control)) control->Click();
}

}  // namespace ui
