/*
 * Turns a parsed layout into window settings and a control tree. BuildLayoutTree collects the
 * window's attributes and own classes first, because the tree builder resolves class names while
 * it creates controls. The builder then recurses, giving a control its attributes before its
 * children. Class text and direct attributes both end in SetAttribute.
 */
#include "toolkit/window/layout_builder.h"

#include "toolkit/attr/value_syntax.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/skin/skin_resources.h"
#include "toolkit/xml/xml_document.h"

namespace ui {

namespace {

bool IsResourceElement(const std::wstring& name) {
  return name == L"Image" || name == L"Font" || name == L"Class" || name == L"TextColor";
}

class TreeBuilder {
 public:
  TreeBuilder(const ClassLookup& global_classes, const std::map<std::wstring, std::wstring>& own)
      : global_(global_classes), own_(own) {}

  // Builds the control children of `element` into `parent` (null: the window
  // level, where the first control becomes the root).
  void BuildChildren(const XmlElement& element, Control* parent, std::unique_ptr<Control>* root) {
    for (const auto& child : element.children) {
      if (IsResourceElement(child->name)) continue;
      std::unique_ptr<Control> control = CreateControl(child->name);
      if (!control) continue;  // unknown element: skipped with its subtree
      ApplyAttributes(*control, *child);
      // The subtree is finished before the control is handed to its parent. A null `root` is fine
      // here, as it is used only when there is no parent.
      BuildChildren(*child, control.get(), nullptr);
      if (!parent) {
        if (!*root) *root = std::move(control);  // later top-level controls are dropped
        continue;
      }
      if (!parent->IsContainer()) return;  // built, dropped, and no more siblings
      // The cast is valid only as long as IsContainer is true for nothing but Box and classes
      // derived from it.
      static_cast<Box*>(parent)->Add(std::move(control));
    }
  }

 private:
  void ApplyAttributes(Control& control, const XmlElement& element) {
    // Class text is expanded where the class attribute stands, so document order decides which of
    // two settings of one attribute is applied last.
    for (const auto& attr : element.attributes) {
      if (attr.name == L"class") {
        ApplyClasses(control, attr.value);
      } else {
        control.SetAttribute(attr.name, attr.value);
      }
    }
  }

  void ApplyClasses(Control& control, const std::wstring& names) {
    size_t i = 0;
    while (i < names.size()) {
      while (i < names.size() && names[i] == L' ') ++i;
      const size_t start = i;
      while (i < names.size() && names[i] != L' ') ++i;
      // Only trailing blanks were left, so there is no further name.
      if (i == start) break;
      const std::wstring name = names.substr(start, i - start);
      std::wstring list = global_ ? global_(name) : std::wstring();
      // An empty text counts as not found, so the window's own class can still supply it; a name
      // unknown to both applies nothing.
      if (list.empty()) {
        auto it = own_.find(name);
        if (it != own_.end()) list = it->second;
      }
      ApplyAttributeList(control, list);
    }
  }

  // Both are borrowed and must outlive the builder.
  const ClassLookup& global_;
  const std::map<std::wstring, std::wstring>& own_;
};

}  // namespace

std::unique_ptr<Control> CreateControl(const std::wstring& name) {
  if (name == L"Control") return std::make_unique<Control>();
  if (name == L"Label") return std::make_unique<Label>();
  if (name == L"Button") return std::make_unique<Button>();
  if (name == L"CheckBox") return std::make_unique<CheckBox>();
  if (name == L"Progress") return std::make_unique<Progress>();
  if (name == L"VBox") return std::make_unique<VBox>();
  if (name == L"HBox") return std::make_unique<HBox>();
  if (name == L"Box") return std::make_unique<Box>();
  if (name == L"RichEdit") return std::make_unique<RichEdit>();
  return nullptr;
}

void ApplyWindowAttribute(WindowSettings* settings, const std::wstring& name,
                          const std::wstring& value) {
  if (name == L"size") {
    settings->size = ParseSizePair(value);
  } else if (name == L"caption") {
    settings->caption = ParseRectList(value);
  } else if (name == L"sizebox") {
    settings->sizebox = ParseRectList(value);
  } else if (name == L"mininfo") {
    settings->min_info = ParseSizePair(value);
  } else if (name == L"maxinfo") {
    settings->max_info = ParseSizePair(value);
  } else if (name == L"roundcorner") {
    settings->round_corner = ParseSizePair(value);
  } else if (name == L"shadowattached") {
    settings->shadow_attached = ParseBool(value);
  } else if (name == L"shadowimage") {
    settings->shadow_image = value;
  } else if (name == L"shadowcorner") {
    settings->shadow_corner = ParseRectList(value);
    // Recorded separately so that a corner of all zeros still replaces the default margin in
    // Window::AttachLayout.
    settings->has_shadow_corner = true;
  }
}

BuiltLayout BuildLayoutTree(const XmlElement& root, const ClassLookup& global_classes) {
  BuiltLayout layout;
  if (root.name == L"Window") {
    for (const auto& attr : root.attributes) {
      ApplyWindowAttribute(&layout.settings, attr.name, attr.value);
    }
    for (const auto& child : root.children) {
      if (child->name != L"Class") continue;
      const std::wstring& name = child->Attribute(L"name");
      if (!name.empty()) layout.window_classes[name] = BuildClassAttributeList(*child);
    }
  }
  // The root element itself never becomes a control: its first child with a known name does. A
  // root that is not a Window keeps default settings and has no classes of its own.
  TreeBuilder builder(global_classes, layout.window_classes);
  builder.BuildChildren(root, nullptr, &layout.root);
  return layout;
}

// In width="10" height="20" the first `eq` is 5 and `close` is 9, so the value is the 2 characters
// from 7; index 10 is the blank and the next name starts at 11. The first malformed pair ends the
// work, and the pairs before it stay applied.
void ApplyAttributeList(Control& control, const std::wstring& list) {
  size_t i = 0;
  const size_t n = list.size();
  while (i < n) {
    const size_t eq = list.find(L'=', i);
    if (eq == std::wstring::npos || eq + 1 >= n || list[eq + 1] != L'"') return;
    const std::wstring name = list.substr(i, eq - i);
    if (name.empty() || name.find(L' ') != std::wstring::npos) return;
    const size_t close = list.find(L'"', eq + 2);
    if (close == std::wstring::npos) return;
    control.SetAttribute(name, list.substr(eq + 2, close - eq - 2));
    i = close + 1;
    if (i >= n) return;
    if (list[i] != L' ') return;  // pairs are separated by exactly one blank
    ++i;
  }
}

namespace {

// A container is entered after its children and so takes over a name it shares with a descendant.
// The map does not own the controls and is valid only while the tree lives.
void IndexInto(Control& control, std::map<std::wstring, Control*>* index) {
  if (control.IsContainer()) {
    for (const auto& child : static_cast<Box&>(control).children()) IndexInto(*child, index);
  }
  if (!control.GetName().empty()) (*index)[control.GetName()] = &control;
}

}  // namespace

std::map<std::wstring, Control*> BuildNameIndex(Control& root) {
  std::map<std::wstring, Control*> index;
  IndexInto(root, &index);
  return index;
}

}  // namespace ui
