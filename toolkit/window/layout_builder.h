// Building a control tree from a parsed layout.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/window/window.h"

namespace ui {

struct XmlElement;

struct BuiltLayout {
  WindowSettings settings;
  std::map<std::wstring, std::wstring> window_classes;  // the layout's own Class elements
  std::unique_ptr<Control> root;                        // null: nothing to show
};

// Looks a class name up (global table first, then the window's own).
using ClassLookup = std::function<std::wstring(const std::wstring& name)>;

// Creates a control for an element name, or null when the name is unknown.
std::unique_ptr<Control> CreateControl(const std::wstring& element_name);

// Applies the Window element's attributes to `settings`.
void ApplyWindowAttribute(WindowSettings* settings, const std::wstring& name,
                          const std::wstring& value);

// Builds the tree of `root` (a Window element or any other root). Class
// names are looked up first in `global_classes`, then in the layout's own.
BuiltLayout BuildLayoutTree(const XmlElement& root, const ClassLookup& global_classes);

// Applies an attribute list text name="value" name2="value2" to a control.
void ApplyAttributeList(Control& control, const std::wstring& list);

// The name index: children before their container, a later name wins.
std::map<std::wstring, Control*> BuildNameIndex(Control& root);

}  // namespace ui
