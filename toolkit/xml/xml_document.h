// A one-pass reader of the XML subset used by skin files: elements, double
// quoted attributes with the five entity references, declarations and
// comments skipped, text between elements ignored. No exceptions: Parse()
// returns false and last_error() holds one of the fixed texts.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

struct XmlAttribute {
  std::wstring name;
  std::wstring value;
};

struct XmlElement {
  std::wstring name;
  std::vector<XmlAttribute> attributes;  // document order, at most 64
  std::vector<std::unique_ptr<XmlElement>> children;

  // Value of the first attribute of that name, or an empty text.
  const std::wstring& Attribute(const std::wstring& attr_name) const;
  bool HasAttribute(const std::wstring& attr_name) const;
};

class XmlDocument {
 public:
  static constexpr size_t kMaxAttributes = 64;

  bool Parse(const std::wstring& text);
  const XmlElement* root() const { return root_.get(); }
  const std::wstring& last_error() const { return last_error_; }
  // Lets the file readers record their own failures the same way.
  void set_last_error(std::wstring error) { last_error_ = std::move(error); }

 private:
  std::unique_ptr<XmlElement> root_;
  std::wstring last_error_;
};

}  // namespace ui
