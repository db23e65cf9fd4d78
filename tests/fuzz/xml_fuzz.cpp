// Layout files (UTF-8) through the XML reader. A parsed document written back
// out and read again must give the same tree; a refused one names one of the
// reader's fixed errors.
#include <cstddef>
#include <cstdint>

#include "fuzz_text.h"
#include "toolkit/xml/xml_document.h"

namespace {

// Works one character at a time over the input, so an ampersand it has just written is not escaped
// again, while one already in the value is: "&lt;" becomes "&amp;lt;".
std::u16string Escaped(const std::u16string& value) {
  std::u16string out;
  for (const char16_t c : value) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Appends to out and recurses for the children, so one string collects the whole tree. It writes
// names, attributes and children, the same parts that SameTree compares.
void Write(const ui::XmlElement& element, std::u16string* out) {
  *out += u'<' + element.name;
  for (const auto& attr : element.attributes) {
    *out += u' ' + attr.name + u"=\"" + Escaped(attr.value) + u'"';
  }
  // A childless element closes itself and gets no end tag.
  if (element.children.empty()) {
    *out += u"/>";
    return;
  }
  *out += u'>';
  for (const auto& child : element.children) Write(*child, out);
  *out += u"</" + element.name + u'>';
}

// Order counts: the same attributes or children in another sequence make two trees differ.
bool SameTree(const ui::XmlElement& a, const ui::XmlElement& b) {
  // Equal counts are settled first, because the loops below index b with the sizes of a.
  if (a.name != b.name || a.attributes.size() != b.attributes.size() ||
      a.children.size() != b.children.size()) {
    return false;
  }
  for (size_t i = 0; i < a.attributes.size(); ++i) {
    if (a.attributes[i].name != b.attributes[i].name) return false;
    if (a.attributes[i].value != b.attributes[i].value) return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i) {
    if (!SameTree(*a.children[i], *b.children[i])) return false;
  }
  return true;
}

bool IsFixedError(const std::u16string& error) {
  for (const char16_t* text :
       {u"Expected start tag", u"Unmatched closing tag", u"Error parsing element name",
        u"Elements nested too deeply", u"Expected start-tag closing",
        u"Error while parsing attributes", u"Expected attribute value",
        u"Error while parsing attribute string", u"Expected end-tag start"}) {
    // Compares the characters, not the pointers, and the whole message has to match.
    if (error == text) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzz::Utf8To16(data, size);
  ui::XmlDocument doc;
  if (!doc.Parse(text)) {
    // A refusal must leave no partly built tree behind for a caller to find.
    FUZZ_CHECK(doc.root() == nullptr, "a refused document has no root");
    FUZZ_CHECK(IsFixedError(doc.last_error()), fuzz::Utf16To8(doc.last_error()));
    return 0;
  }
  FUZZ_CHECK(doc.root() != nullptr, "a parsed document has a root");
  std::u16string written;
  // The written text need not equal the input: the check is on the trees, so spacing between
  // attributes may differ.
  Write(*doc.root(), &written);
  ui::XmlDocument again;
  FUZZ_CHECK(again.Parse(written), "written back: " + fuzz::Utf16To8(written) +
                                       "\nerror: " + fuzz::Utf16To8(again.last_error()));
  FUZZ_CHECK(SameTree(*doc.root(), *again.root()), "written back: " + fuzz::Utf16To8(written));
  return 0;
}
