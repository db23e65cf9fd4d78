/*
 * Turns skin-file text into a tree of elements by recursive descent, with one cursor that only
 * moves forward. XmlDocument::Parse drops its earlier result, runs a Parser over the text and
 * takes over either the finished tree or the error text. ParseDocument handles the top level,
 * ParseElement reads a start tag with ParseAttributes, and ParseContent calls ParseElement again
 * for each child. On success each step leaves the cursor just past what it has read, where the
 * next one expects it.
 */
#include "toolkit/xml/xml_document.h"

namespace ui {

namespace {

// Attribute returns a reference, so its answer for a missing name must be an object that outlives
// the call.
const Text16 kEmpty;

bool IsBlank(Char16 c) { return c <= L' ' && c != 0; }
// ASCII only, without hyphen or dot: for an attribute written a-b the name ends at a, and the
// missing equals sign then fails the parse.
bool IsNameChar(Char16 c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'_' || c == L':';
}

// Recursive descent over the text; every failure sets `error` and returns false.
class Parser {
 public:
  explicit Parser(const Text16& text) : s_(text) {}

  bool ParseDocument(std::unique_ptr<XmlElement>* root) {
    for (;;) {
      SkipBlanks();
      if (AtEnd()) break;
      if (Peek() != L'<') return Fail(UI_TEXT("Expected start tag"));
      if (SkipMarkup()) continue;
      if (Peek(1) == L'/') return Fail(UI_TEXT("Unmatched closing tag"));
      auto element = std::make_unique<XmlElement>();
      if (!ParseElement(element.get(), 1)) return false;
      // The first top-level element becomes the root; later ones are parsed and dropped, yet an
      // error in one still fails the whole document.
      if (!*root) *root = std::move(element);
    }
    if (!*root) return Fail(UI_TEXT("Expected start tag"));
    return true;
  }

  const Text16& error() const { return error_; }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  // Past the end this gives a null character, so lookahead needs no bounds check of its own.
  Char16 Peek(size_t ahead = 0) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : L'\0';
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(s_[pos_])) ++pos_;
  }
  bool Fail(const Char16* text) {
    error_ = text;
    return false;
  }

  // At "<": skips a declaration "<?...?>" or a comment "<!...->".
  bool SkipMarkup() {
    if (Peek(1) == L'?') {
      const size_t end = s_.find(UI_TEXT("?>"), pos_ + 2);
      // Without an end mark the rest of the text is skipped: at the top level the loop then ends,
      // inside an element ParseContent fails for want of an end tag.
      pos_ = end == Text16::npos ? s_.size() : end + 2;
      return true;
    }
    if (Peek(1) == L'!') {
      const size_t end = s_.find(UI_TEXT("->"), pos_ + 2);
      pos_ = end == Text16::npos ? s_.size() : end + 2;
      return true;
    }
    return false;
  }

  Text16 ReadName() {
    const size_t start = pos_;
    while (!AtEnd() && IsNameChar(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // At "<" of a start tag; `depth` counts the element itself. Deeper nesting
  // than any layout needs is refused before it can exhaust the stack.
  bool ParseElement(XmlElement* element, size_t depth) {
    // A top-level element has depth 1, so 256 levels pass and the 257th is refused.
    if (depth > XmlDocument::kMaxDepth) return Fail(UI_TEXT("Elements nested too deeply"));
    ++pos_;
    element->name = ReadName();
    if (element->name.empty()) return Fail(UI_TEXT("Error parsing element name"));
    if (!ParseAttributes(element)) return false;
    SkipBlanks();
    if (Peek() == L'/' && Peek(1) == L'>') {
      pos_ += 2;
      return true;
    }
    if (Peek() != L'>') return Fail(UI_TEXT("Expected start-tag closing"));
    ++pos_;
    return ParseContent(element, depth);
  }

  bool ParseAttributes(XmlElement* element) {
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return Fail(UI_TEXT("Expected start-tag closing"));
      const Char16 c = Peek();
      if (c == L'/' || c == L'>') return true;
      Text16 name = ReadName();
      if (name.empty()) return Fail(UI_TEXT("Error while parsing attributes"));
      SkipBlanks();
      if (Peek() != L'=') return Fail(UI_TEXT("Error while parsing attributes"));
      ++pos_;
      SkipBlanks();
      if (Peek() != L'"') return Fail(UI_TEXT("Expected attribute value"));
      ++pos_;
      // The value is cut at the next quote before references are decoded, so &quot; can put a
      // quote inside it.
      const size_t end = s_.find(L'"', pos_);
      if (end == Text16::npos) return Fail(UI_TEXT("Error while parsing attribute string"));
      Text16 value = DecodeReferences(s_.substr(pos_, end - pos_));
      pos_ = end + 1;
      // Attributes past the limit are still checked for form but not stored.
      if (element->attributes.size() < XmlDocument::kMaxAttributes) {
        element->attributes.push_back({std::move(name), std::move(value)});
      }
    }
  }

  // After the ">" of a start tag: children and ignored text up to the end tag.
  bool ParseContent(XmlElement* element, size_t depth) {
    for (;;) {
      const size_t lt = s_.find(L'<', pos_);
      if (lt == Text16::npos) {
        pos_ = s_.size();
        return Fail(UI_TEXT("Expected end-tag start"));
      }
      pos_ = lt;
      if (SkipMarkup()) continue;
      if (Peek(1) == L'/') {
        pos_ += 2;
        const Text16 name = ReadName();
        if (name != element->name) return Fail(UI_TEXT("Unmatched closing tag"));
        SkipBlanks();
        if (Peek() != L'>') return Fail(UI_TEXT("Unmatched closing tag"));
        ++pos_;
        return true;
      }
      auto child = std::make_unique<XmlElement>();
      if (!ParseElement(child.get(), depth + 1)) return false;
      element->children.push_back(std::move(child));
    }
  }

  // Decodes in one pass without rescanning its output, so &amp;lt; gives &lt; and not a bare <. An
  // ampersand that starts none of the five references is copied as it stands.
  static Text16 DecodeReferences(const Text16& raw) {
    if (raw.find(L'&') == Text16::npos) return raw;
    static const struct {
      const Char16* entity;
      Char16 ch;
    } kRefs[] = {{UI_TEXT("&amp;"), L'&'},
                 {UI_TEXT("&lt;"), L'<'},
                 {UI_TEXT("&gt;"), L'>'},
                 {UI_TEXT("&quot;"), L'"'},
                 {UI_TEXT("&apos;"), L'\''}};
    Text16 out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
      bool replaced = false;
      if (raw[i] == L'&') {
        for (const auto& ref : kRefs) {
          if (raw.compare(i, std::char_traits<Char16>::length(ref.entity), ref.entity) == 0) {
            out += ref.ch;
            i += std::char_traits<Char16>::length(ref.entity);
            replaced = true;
            break;
          }
        }
      }
      if (!replaced) out += raw[i++];
    }
    return out;
  }

  // Held by reference: the text must outlive the parser and stay unchanged while it runs.
  const Text16& s_;
  size_t pos_ = 0;
  Text16 error_;
};

}  // namespace

const Text16& XmlElement::Attribute(const Text16& attr_name) const {
  for (const auto& attr : attributes) {
    if (attr.name == attr_name) return attr.value;
  }
  return kEmpty;
}

bool XmlElement::HasAttribute(const Text16& attr_name) const {
  for (const auto& attr : attributes) {
    if (attr.name == attr_name) return true;
  }
  return false;
}

bool XmlDocument::Parse(const Text16& text) {
  // Cleared first, so after a failure root() is null instead of showing the previous document.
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
