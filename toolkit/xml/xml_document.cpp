#include "toolkit/xml/xml_document.h"

namespace ui {

namespace {

const std::wstring kEmpty;

bool IsBlank(wchar_t c) { return c <= L' ' && c != 0; }
bool IsNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'_' || c == L':';
}

// Recursive descent over the text; every failure sets `error` and returns false.
class Parser {
 public:
  explicit Parser(const std::wstring& text) : s_(text) {}

  bool ParseDocument(std::unique_ptr<XmlElement>* root) {
    for (;;) {
      SkipBlanks();
      if (AtEnd()) break;
      if (Peek() != L'<') return Fail(L"Expected start tag");
      if (SkipMarkup()) continue;
      if (Peek(1) == L'/') return Fail(L"Unmatched closing tag");
      auto element = std::make_unique<XmlElement>();
      if (!ParseElement(element.get())) return false;
      if (!*root) *root = std::move(element);
    }
    if (!*root) return Fail(L"Expected start tag");
    return true;
  }

  const std::wstring& error() const { return error_; }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  wchar_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : L'\0';
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(s_[pos_])) ++pos_;
  }
  bool Fail(const wchar_t* text) {
    error_ = text;
    return false;
  }

  // At "<": skips a declaration "<?...?>" or a comment "<!...->".
  bool SkipMarkup() {
    if (Peek(1) == L'?') {
      const size_t end = s_.find(L"?>", pos_ + 2);
      pos_ = end == std::wstring::npos ? s_.size() : end + 2;
      return true;
    }
    if (Peek(1) == L'!') {
      const size_t end = s_.find(L"->", pos_ + 2);
      pos_ = end == std::wstring::npos ? s_.size() : end + 2;
      return true;
    }
    return false;
  }

  std::wstring ReadName() {
    const size_t start = pos_;
    while (!AtEnd() && IsNameChar(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // At "<" of a start tag.
  bool ParseElement(XmlElement* element) {
    ++pos_;
    element->name = ReadName();
    if (element->name.empty()) return Fail(L"Error parsing element name");
    if (!ParseAttributes(element)) return false;
    SkipBlanks();
    if (Peek() == L'/' && Peek(1) == L'>') {
      pos_ += 2;
      return true;
    }
    if (Peek() != L'>') return Fail(L"Expected start-tag closing");
    ++pos_;
    return ParseContent(element);
  }

  bool ParseAttributes(XmlElement* element) {
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return Fail(L"Expected start-tag closing");
      const wchar_t c = Peek();
      if (c == L'/' || c == L'>') return true;
      std::wstring name = ReadName();
      if (name.empty()) return Fail(L"Error while parsing attributes");
      SkipBlanks();
      if (Peek() != L'=') return Fail(L"Error while parsing attributes");
      ++pos_;
      SkipBlanks();
      if (Peek() != L'"') return Fail(L"Expected attribute value");
      ++pos_;
      const size_t end = s_.find(L'"', pos_);
      if (end == std::wstring::npos) return Fail(L"Error while parsing attribute string");
      std::wstring value = DecodeReferences(s_.substr(pos_, end - pos_));
      pos_ = end + 1;
      if (element->attributes.size() < XmlDocument::kMaxAttributes) {
        element->attributes.push_back({std::move(name), std::move(value)});
      }
    }
  }

  // After the ">" of a start tag: children and ignored text up to the end tag.
  bool ParseContent(XmlElement* element) {
    for (;;) {
      const size_t lt = s_.find(L'<', pos_);
      if (lt == std::wstring::npos) {
        pos_ = s_.size();
        return Fail(L"Expected end-tag start");
      }
      pos_ = lt;
      if (SkipMarkup()) continue;
      if (Peek(1) == L'/') {
        pos_ += 2;
        const std::wstring name = ReadName();
        if (name != element->name) return Fail(L"Unmatched closing tag");
        SkipBlanks();
        if (Peek() != L'>') return Fail(L"Unmatched closing tag");
        ++pos_;
        return true;
      }
      auto child = std::make_unique<XmlElement>();
      if (!ParseElement(child.get())) return false;
      element->children.push_back(std::move(child));
    }
  }

  static std::wstring DecodeReferences(const std::wstring& raw) {
    if (raw.find(L'&') == std::wstring::npos) return raw;
    static const struct {
      const wchar_t* entity;
      wchar_t ch;
    } kRefs[] = {
        {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
    std::wstring out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
      bool replaced = false;
      if (raw[i] == L'&') {
        for (const auto& ref : kRefs) {
          if (raw.compare(i, wcslen(ref.entity), ref.entity) == 0) {
            out += ref.ch;
            i += wcslen(ref.entity);
            replaced = true;
            break;
          }
        }
      }
      if (!replaced) out += raw[i++];
    }
    return out;
  }

  const std::wstring& s_;
  size_t pos_ = 0;
  std::wstring error_;
};

}  // namespace

const std::wstring& XmlElement::Attribute(const std::wstring& attr_name) const {
  for (const auto& attr : attributes) {
    if (attr.name == attr_name) return attr.value;
  }
  return kEmpty;
}

bool XmlElement::HasAttribute(const std::wstring& attr_name) const {
  for (const auto& attr : attributes) {
    if (attr.name == attr_name) return true;
  }
  return false;
}

bool XmlDocument::Parse(const std::wstring& text) {
  root_.reset();
  last_error_.clear();
  Parser parser(text);
  std::unique_ptr<XmlElement> root;
  if (!parser.ParseDocument(&root)) {
    last_error_ = parser.error();
    return false;
  }
  root_ = std::move(root);
  return true;
}

}  // namespace ui
