// Paths of skin files turned into package entry names and folder paths.
#include <cstddef>
#include <cstdint>

#include "fuzz_text.h"
#include "toolkit/skin/skin_paths.h"

namespace {

void CheckEntryName(const std::u16string& path) {
  const std::u16string name = ui::ToEntryName(path);
  const std::string shown = "\"" + fuzz::Utf16To8(path) + "\" -> \"" + fuzz::Utf16To8(name) + "\"";
  FUZZ_CHECK(name.find(u'\\') == std::u16string::npos, shown);
  FUZZ_CHECK(name.empty() || name[0] != u'/', shown);
  // A doubled slash would mean a segment with an empty name.
  FUZZ_CHECK(name.find(u"//") == std::u16string::npos, shown);
  // Every segment that ends in "/" is a real folder name.
  size_t start = 0;
  // Goes slash by slash, with start at the beginning of the current segment: "a/b/c" yields "a"
  // and "b". The tail after the last slash, here "c", is not looked at.
  for (size_t slash = name.find(u'/'); slash != std::u16string::npos;
       start = slash + 1, slash = name.find(u'/', start)) {
    const std::u16string segment = name.substr(start, slash - start);
    FUZZ_CHECK(segment != u"." && segment != u"..", shown);
  }
  // Converting a finished name again must change nothing.
  FUZZ_CHECK(ui::ToEntryName(name) == name, shown + " is not stable");
}

void CheckNormalized(const std::u16string& path) {
  const std::u16string out = ui::NormalizeBackslashes(path);
  const std::string shown = "\"" + fuzz::Utf16To8(path) + "\" -> \"" + fuzz::Utf16To8(out) + "\"";
  FUZZ_CHECK(out.find(u'/') == std::u16string::npos, shown);
  FUZZ_CHECK(out.find(u"\\\\") == std::u16string::npos, shown);
  FUZZ_CHECK(ui::NormalizeBackslashes(out) == out, shown + " is not stable");
  const std::u16string folder = ui::WithTrailingSlash(path);
  // The empty path is let through first, because back() on an empty string is undefined.
  FUZZ_CHECK(path.empty() || folder.back() == u'\\' || folder.back() == u'/', shown);
  // The folder must begin with the path exactly as given: a slash may be added, but nothing
  // rewritten.
  FUZZ_CHECK(folder.compare(0, path.size(), path) == 0, shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = fuzz::Utf8To16(data, size);
  CheckEntryName(path);
  CheckNormalized(path);
  // The result is dropped; the call just has to get through the input without crashing.
  ui::IsAbsolutePath(path);
  return 0;
}
