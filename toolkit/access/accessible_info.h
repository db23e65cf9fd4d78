// What assistive technology sees of a control: whether it appears at all, its
// place among the others, role, name, value, states and default action. Pure
// functions of the control tree, so tests can state a tree and read them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ui {

class Control;

// Buttons, check boxes, progress bars, rich edits, labels with text and any
// control with an "accname" appear; other containers are transparent (their
// children appear in their place) unless they have an "accname".
bool IsExposed(const Control& control);
// The exposed controls directly below `control`, in layout order.
std::vector<Control*> ExposedChildren(const Control& control);
// The nearest exposed ancestor, or null at the top.
Control* ExposedParent(const Control& control);
// Visible itself and through every ancestor.
bool IsShown(const Control& control);

long AccessibleRole(const Control& control);
std::wstring AccessibleName(const Control& control);
// Empty when the control has no value.
std::wstring AccessibleValue(const Control& control);
std::wstring AccessibleDescription(const Control& control);
// STATE_SYSTEM_ flags; `window_has_focus` decides FOCUSED.
long AccessibleState(const Control& control, bool window_has_focus);
// Empty when the control has no default action.
std::wstring DefaultAction(const Control& control);

// Focusable controls in layout order, skipping hidden and disabled ones.
std::vector<Control*> TabOrder(const Control& root);
// The focus a page opens with: the first shown "initialfocus" control, else
// the first control of the tab order; null when nothing can take it.
Control* InitialFocus(const Control& root);

}  // namespace ui
