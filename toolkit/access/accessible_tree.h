// The accessible objects of one window: created on demand for the exposed
// controls, each with a negative id that events and get_accChild use, the
// answer to WM_GETOBJECT and the events sent through NotifyWinEvent.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "toolkit/core/geometry.h"

namespace ui {

class AccessibleObject;
class Control;
class Window;

// Posted to the window to run a default action outside the client's call.
inline constexpr UINT kAccessibleActionMessage = WM_APP + 0x3A2;

class AccessibleTree {
 public:
  explicit AccessibleTree(Window& window);
  ~AccessibleTree();
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  Window& window() const { return window_; }

  // WM_GETOBJECT: the client object for OBJID_CLIENT; *handled false otherwise.
  LRESULT OnGetObject(WPARAM wparam, LPARAM lparam, bool* handled);
  // Tells listeners about a change of `control` (EVENT_OBJECT_...).
  void Notify(Control* control, DWORD event);
  bool PostDefaultAction(const AccessibleObject& object);
  // kAccessibleActionMessage: clicks the control of the object with `id`.
  void RunDefaultAction(long id);

  // --- for the objects ------------------------------------------------------
  AccessibleObject* Root();
  // The object of an exposed control (made on first use), else null.
  AccessibleObject* ObjectFor(Control* control);
  AccessibleObject* FindById(long id);
  std::vector<AccessibleObject*> ChildrenOf(const AccessibleObject& object);
  // Null for the client object.
  AccessibleObject* ParentOf(const AccessibleObject& object);
  // The deepest shown object under a client point inside `object`, or null.
  AccessibleObject* HitTest(AccessibleObject& object, UiPoint pt);
  bool WindowHasFocus() const;

 private:
  static void EnsureCom();

  Window& window_;
  AccessibleObject* root_ = nullptr;                // one reference
  std::map<Control*, AccessibleObject*> objects_;  // one reference each
  std::map<long, AccessibleObject*> by_id_;
  long next_id_ = -1;
};

}  // namespace ui
