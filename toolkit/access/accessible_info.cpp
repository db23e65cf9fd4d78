/*
 * Works out what a screen reader is told about a control by testing its class, its accessible name
 * and its place in the tree. IsExposed is the base of the structure: the child and parent lookups
 * both rest on it, so they agree on which containers are skipped. Role, name, value, state and
 * action are computed afresh from the control on each call, with no state kept here. Tab order and
 * opening focus come from separate walks that stop at hidden branches.
 */
#include "toolkit/access/accessible_info.h"

#include <oleacc.h>

#include <cmath>

#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"

namespace ui {

namespace {

// Descends only through children that are not exposed, so the contents of an exposed child are
// left for that child to report. Hidden controls are kept here; AccessibleState marks them
// invisible.
void CollectExposed(const Control& control, std::vector<Control*>* out) {
  const auto* box = dynamic_cast<const Box*>(&control);
  if (!box) return;
  for (const auto& child : box->children()) {
    if (IsExposed(*child)) {
      out->push_back(child.get());
    } else {
      CollectExposed(*child, out);
    }
  }
}

// A hidden control ends the walk for its whole branch. A disabled one is left out itself, but its
// children are still visited.
void CollectFocusable(const Control& control, std::vector<Control*>* out) {
  if (!control.IsVisible()) return;
  if (control.AcceptsFocus() && control.IsEnabled()) out->push_back(const_cast<Control*>(&control));
  if (const auto* box = dynamic_cast<const Box*>(&control)) {
    for (const auto& child : box->children()) CollectFocusable(*child, out);
  }
}

// Searches depth first, a control before its children, so the first usable mark in layout order
// wins. A marked control that is disabled or takes no focus is passed over.
Control* FindInitialFocus(const Control& control) {
  if (!control.IsVisible()) return nullptr;
  if (control.IsInitialFocus() && control.AcceptsFocus() && control.IsEnabled()) {
    return const_cast<Control*>(&control);
  }
  if (const auto* box = dynamic_cast<const Box*>(&control)) {
    for (const auto& child : box->children()) {
      if (Control* found = FindInitialFocus(*child)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// The name test comes first so that a named container is exposed. The container test precedes the
// class tests, so an unnamed container stays out whatever its class.
bool IsExposed(const Control& control) {
  if (!control.GetAccessibleName().empty()) return true;
  if (control.IsContainer()) return false;
  if (dynamic_cast<const Button*>(&control) || dynamic_cast<const Progress*>(&control) ||
      dynamic_cast<const RichEdit*>(&control)) {
    return true;
  }
  const auto* label = dynamic_cast<const Label*>(&control);
  return label && !label->GetText().empty();
}

std::vector<Control*> ExposedChildren(const Control& control) {
  std::vector<Control*> children;
  CollectExposed(control, &children);
  return children;
}

Control* ExposedParent(const Control& control) {
  for (Control* parent = control.GetParent(); parent; parent = parent->GetParent()) {
    if (IsExposed(*parent)) return parent;
  }
  return nullptr;
}

bool IsShown(const Control& control) {
  for (const Control* c = &control; c; c = c->GetParent()) {
    if (!c->IsVisible()) return false;
  }
  return true;
}

// CheckBox is tested before Button, because a check box that is also a Button would otherwise be
// reported as a push button.
long AccessibleRole(const Control& control) {
  if (dynamic_cast<const CheckBox*>(&control)) return ROLE_SYSTEM_CHECKBUTTON;
  if (dynamic_cast<const Button*>(&control)) return ROLE_SYSTEM_PUSHBUTTON;
  if (dynamic_cast<const Progress*>(&control)) return ROLE_SYSTEM_PROGRESSBAR;
  if (dynamic_cast<const RichEdit*>(&control)) return ROLE_SYSTEM_DOCUMENT;
  if (control.IsContainer()) return ROLE_SYSTEM_GROUPING;
  return ROLE_SYSTEM_STATICTEXT;
}

std::wstring AccessibleName(const Control& control) {
  if (!control.GetAccessibleName().empty()) return control.GetAccessibleName();
  // A progress bar without an accessible name stays nameless, even if it could also be read as a
  // Label.
  if (dynamic_cast<const Progress*>(&control)) return std::wstring();
  const auto* label = dynamic_cast<const Label*>(&control);
  return label ? label->GetText() : std::wstring();
}

std::wstring AccessibleValue(const Control& control) {
  if (const auto* progress = dynamic_cast<const Progress*>(&control)) {
    const double span = progress->GetMaxValue() - progress->GetMinValue();
    // With a range of 50 to 150, the value 75 gives 25 / 100, so "25%". An empty or reversed range
    // gives 0%, and values outside the range are held to 0% or 100%.
    double share = span > 0 ? (progress->GetValue() - progress->GetMinValue()) / span : 0;
    share = share < 0 ? 0 : share > 1 ? 1 : share;
    return std::to_wstring(static_cast<int>(std::lround(share * 100))) + L"%";
  }
  if (const auto* edit = dynamic_cast<const RichEdit*>(&control)) return edit->GetText();
  // A labelled text (the install folder): the name says what, the value is the text.
  const auto* label = dynamic_cast<const Label*>(&control);
  if (label && !control.GetAccessibleName().empty() && !dynamic_cast<const Button*>(&control)) {
    return label->GetText();
  }
  return std::wstring();
}

// A tooltip that repeats the name is dropped, so it is not announced twice.
std::wstring AccessibleDescription(const Control& control) {
  const std::wstring& tip = control.GetToolTipText();
  return tip == AccessibleName(control) ? std::wstring() : tip;
}

long AccessibleState(const Control& control, bool window_has_focus) {
  long state = 0;
  // IsShown also looks at the ancestors, so a visible control on a hidden page still counts as
  // invisible.
  if (!IsShown(control)) state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
  if (!control.IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
  if (control.AcceptsFocus() && control.IsEnabled()) state |= STATE_SYSTEM_FOCUSABLE;
  if (control.IsFocused() && window_has_focus) state |= STATE_SYSTEM_FOCUSED;
  if (control.IsInitialFocus() && dynamic_cast<const Button*>(&control)) {
    state |= STATE_SYSTEM_DEFAULT;
  }
  if (const auto* box = dynamic_cast<const CheckBox*>(&control)) {
    if (box->IsSelected()) state |= STATE_SYSTEM_CHECKED;
  }
  if (control.GetState() == ControlState::kHot) state |= STATE_SYSTEM_HOTTRACKED;
  if (control.GetState() == ControlState::kPushed) state |= STATE_SYSTEM_PRESSED;
  // An edit is read-only only when it says so, while progress bars and plain labels always are.
  // Buttons are excluded because they may be Labels too.
  if (const auto* edit = dynamic_cast<const RichEdit*>(&control)) {
    if (edit->IsReadOnly()) state |= STATE_SYSTEM_READONLY;
  } else if (dynamic_cast<const Progress*>(&control) ||
             (!dynamic_cast<const Button*>(&control) && dynamic_cast<const Label*>(&control))) {
    state |= STATE_SYSTEM_READONLY;
  }
  return state;
}

// For a check box the text names what the next press will do, so it changes with the selection. An
// empty result tells accDoDefaultAction that there is nothing to run.
std::wstring DefaultAction(const Control& control) {
  if (const auto* box = dynamic_cast<const CheckBox*>(&control)) {
    return box->IsSelected() ? L"取消选中" : L"选中";
  }
  if (dynamic_cast<const Button*>(&control)) return L"按下";
  return std::wstring();
}

std::vector<Control*> TabOrder(const Control& root) {
  std::vector<Control*> order;
  CollectFocusable(root, &order);
  return order;
}

Control* InitialFocus(const Control& root) {
  if (Control* marked = FindInitialFocus(root)) return marked;
  const std::vector<Control*> order = TabOrder(root);
  return order.empty() ? nullptr : order.front();
}

}  // namespace ui
