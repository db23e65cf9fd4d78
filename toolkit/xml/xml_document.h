// A one-pass reader of the XML subset used by skin files: elements, double
// quoted attributes with the five entity references, declarations and
// comments skipped, text between elements ignored. No exceptions: Parse()
// returns false and last_error() holds one of the fixed texts. Elements nested
// more than kMaxDepth deep are refused.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/text16.h"

namespace ui {

struct XmlAttribute {
  Text16 name;
  Text16 value;
};

struct XmlElement {
  Text16 name;
  std::vector<XmlAttribute> attributes;  // document order, at most 64
  std::vector<std::unique_ptr<XmlElement>> children;

  // Value of the first attribute of that name, or an empty text.
  const Text16& Attribute(const Text16& attr_name) const;
  bool HasAttribute(const Text16& attr_name) const;
};

class XmlDocument {
 public:
  static constexpr size_t kMaxAttributes = 64;
  static constexpr size_t kMaxDepth = 256;  // elements inside one another

  bool Parse(const Text16& text);
  const XmlElement* root() const { return root_.get(); }
  const Text16& last_error() const { return last_error_; }
  // Lets the file readers record their own failures the same way.
  void set_last_error(Text16 error) { last_error_ = std::move(error); }

 private:
  std::unique_ptr<XmlElement> root_;
  Text16 last_error_;
};

}  // namespace ui
