/*
 * Fills tables of fonts, colours, classes and strings from global.xml and the language file, then
 * serves them and the skin's images by name. Reads try the open package first, under an entry
 * name; text and binary files it lacks come from disk when that is allowed. An image comes from
 * the weak cache, else from the prefetch helper, else it is read and decoded on the spot.
 */
#include "toolkit/skin/skin_resources.h"

#include <versionhelpers.h>

#include <cstdio>

#include "toolkit/attr/value_syntax.h"
#include "toolkit/core/utf8.h"
#include "toolkit/skin/skin_paths.h"
#include "toolkit/skin/language_file.h"
#include "toolkit/xml/xml_document.h"

namespace ui {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

std::wstring SystemFaceName() { return L"微软雅黑"; }

}  // namespace

SkinResources::SkinResources() = default;
SkinResources::~SkinResources() = default;

void SkinResources::Start(const std::wstring& resource_root, const std::wstring& theme_folder,
                          const std::wstring& language_folder) {
  theme_root_ = WithTrailingSlash(resource_root + theme_folder);
  std::wstring error;
  if (auto text = ReadTextFile(theme_root_ + L"global.xml", &error)) {
    XmlDocument doc;
    if (doc.Parse(*text)) LoadGlobal(*doc.root());
  }
  LoadLanguage(resource_root + language_folder + L"\\gdstrings.ini");
}

// Must run before GDI+ shuts down, as in GlobalManager::Shutdown: clearing prefetch_ waits for its
// helper and drops images not taken. images_ holds weak references, so an image held elsewhere
// survives this call.
void SkinResources::Close() {
  prefetch_.Clear();
  package_.Close();
  fonts_.clear();
  default_font_id_.clear();
  colors_.clear();
  classes_.clear();
  strings_.clear();
  images_.Clear();
}

std::optional<std::vector<uint8_t>> SkinResources::ReadDisk(const std::wstring& path, size_t limit,
                                                            std::wstring* error) const {
  if (!disk_files_allowed_) {
    if (error) *error = L"Not in the skin package";
    return std::nullopt;
  }
  FilePtr file(_wfopen(path.c_str(), L"rb"));
  if (!file) {
    if (error) *error = L"Error opening file";
    return std::nullopt;
  }
  fseek(file.get(), 0, SEEK_END);
  const long size = ftell(file.get());
  fseek(file.get(), 0, SEEK_SET);
  if (size <= 0) {
    if (error) *error = L"File is empty";
    return std::nullopt;
  }
  if (static_cast<unsigned long>(size) > limit) {
    if (error) *error = L"File too large";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    if (error) *error = L"Could not read file";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::wstring> SkinResources::ReadTextFile(const std::wstring& path,
                                                        std::wstring* error) const {
  if (package_.IsOpen()) {
    if (auto bytes = package_.ReadEntry(ToEntryName(path))) {
      return Utf8ToWide(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
  }
  auto bytes = ReadDisk(path, kMaxDiskFile, error);
  if (!bytes) return std::nullopt;
  size_t skip = 0;
  // A UTF-8 byte order mark is skipped so that it does not become the first character: of a
  // 10-byte file starting with one, 7 bytes are converted.
  if (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF) {
    skip = 3;
  }
  return Utf8ToWide(reinterpret_cast<const char*>(bytes->data()) + skip, bytes->size() - skip);
}

std::optional<std::vector<uint8_t>> SkinResources::ReadBinaryFile(const std::wstring& path) const {
  const std::wstring entry = ToEntryName(path);
  if (package_.IsOpen()) {
    if (auto bytes = package_.ReadEntry(entry)) return bytes;
  }
  // Entry-name form drops leading slashes, which would make a rooted path relative, so an absolute
  // path is opened as it stands. Unlike text, no size limit applies.
  const std::wstring disk = IsAbsolutePath(path) ? path : entry;
  return ReadDisk(disk, static_cast<size_t>(-1), nullptr);
}

void SkinResources::AddFont(const XmlElement& element) {
  if (!element.HasAttribute(L"name")) return;
  // Without an id the font gets the number of fonts stored so far: "0" for the first, "2" when two
  // are stored.
  std::wstring id =
      element.HasAttribute(L"id") ? element.Attribute(L"id") : std::to_wstring(fonts_.size());
  FontInfo font;
  font.face = element.Attribute(L"name");
  if (font.face == L"system") font.face = SystemFaceName();
  if (element.HasAttribute(L"size")) font.size = ParseInteger(element.Attribute(L"size"));
  font.bold = element.Attribute(L"bold") == L"true";
  font.underline = element.Attribute(L"underline") == L"true";
  font.italic = element.Attribute(L"italic") == L"true";
  const bool is_default = element.Attribute(L"default") == L"true";

  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  wcsncpy(lf.lfFaceName, font.face.c_str(), LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -font.size;
  if (font.bold) lf.lfWeight += FW_BOLD;
  // FW_BOLD (700) is added to the stock font's weight, so a stock weight of 400 gives 1100, cut
  // here to 1000.
  if (lf.lfWeight > 1000) lf.lfWeight = 1000;
  if (font.underline) lf.lfUnderline = TRUE;
  if (font.italic) lf.lfItalic = TRUE;
  HFONT handle = CreateFontIndirectW(&lf);
  if (!handle) return;
  font.logfont = lf;
  font.handle = std::shared_ptr<HFONT__>(handle, [](HFONT f) { DeleteObject(f); });
  fonts_.emplace(id, std::move(font));  // an id already present keeps its first font
  // Set even for a repeated id; the default is then the first font stored under it.
  if (is_default) default_font_id_ = id;
}

void SkinResources::LoadGlobal(const XmlElement& root) {
  if (root.HasAttribute(L"defaultfontcolor")) {
    default_text_color_ = root.Attribute(L"defaultfontcolor");
  }
  if (root.HasAttribute(L"disabledfontcolor")) {
    default_disabled_color_ = root.Attribute(L"disabledfontcolor");
  }
  for (const auto& child : root.children) {
    if (child->name == L"Font") {
      AddFont(*child);
    } else if (child->name == L"TextColor") {
      const std::wstring& name = child->Attribute(L"name");
      // A later colour of the same name replaces the earlier one, while a repeated font id keeps
      // the first font.
      if (!name.empty()) colors_[name] = ParseHexColor(child->Attribute(L"value"));
    } else if (child->name == L"Class") {
      const std::wstring& name = child->Attribute(L"name");
      if (!name.empty()) classes_[name] = BuildClassAttributeList(*child);
    }
  }
}

void SkinResources::LoadLanguage(const std::wstring& path) {
  if (package_.IsOpen()) {
    if (auto bytes = package_.ReadEntry(ToEntryName(path))) strings_ = ParseLanguageBytes(*bytes);
    return;  // no disk fallback while a package is open
  }
  if (!disk_files_allowed_) return;
  FilePtr file(_wfopen(path.c_str(), L"rb"));
  if (!file) return;
  char line[4096];
  while (fgets(line, sizeof(line), file.get())) {
    ApplyLanguageLine(Utf8ToWide(line, strlen(line)), &strings_);
  }
}

// The pointer stays valid until Close, since map nodes do not move and a stored font is not
// replaced. An unknown id gives null, not the default font; WarmTexts does that fallback itself.
const FontInfo* SkinResources::GetFont(const std::wstring& id) const {
  auto it = fonts_.find(id.empty() ? default_font_id_ : id);
  return it == fonts_.end() ? nullptr : &it->second;
}

unsigned SkinResources::GetColor(const std::wstring& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? 0 : it->second;
}

std::wstring SkinResources::GetClass(const std::wstring& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? std::wstring() : it->second;
}

std::wstring SkinResources::GetString(const std::wstring& id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? std::wstring() : it->second;
}

// PrefetchImages and GetImage must get the same key for a path, or Take finds nothing; opening or
// closing the package between them changes the form.
std::wstring SkinResources::ImageKey(const std::wstring& path) const {
  return package_.IsOpen() ? ToEntryName(path) : NormalizeBackslashes(path);
}

void SkinResources::PrefetchImages(const std::vector<std::wstring>& paths) {
  std::vector<std::pair<std::wstring, std::vector<uint8_t>>> files;
  for (const std::wstring& path : paths) {
    const std::wstring key = ImageKey(path);
    if (images_.Has(key)) continue;  // decoded already, and kept
    bool seen = false;
    for (const auto& file : files) seen = seen || file.first == key;
    // Start compares keys only with jobs of earlier calls, so a path listed twice would be decoded
    // twice.
    if (seen) continue;
    if (auto bytes = ReadBinaryFile(path)) files.emplace_back(key, std::move(*bytes));
  }
  // The files were read on this thread; only decoding moves to the helper. Start first waits for
  // an earlier helper.
  prefetch_.Start(std::move(files));
}

std::shared_ptr<SkinImage> SkinResources::GetImage(const std::wstring& path) {
  const std::wstring key = ImageKey(path);
  return images_.Get(key, [this, &path, &key]() -> std::shared_ptr<SkinImage> {
    // Waits while the helper has yet to decode this key. Null means not prefetched, not decodable
    // or already handed out, and the file is then read here.
    if (auto image = prefetch_.Take(key)) return image;
    auto bytes = ReadBinaryFile(path);
    if (!bytes) return nullptr;
    return SkinImage::Decode(*bytes);
  });
}

// Flattens an element to attribute text: name is left out, value goes in as it stands, and _value
// is written as a value attribute. With name=a, _value=5 and height=20 the result is value="5"
// height="20".
std::wstring BuildClassAttributeList(const XmlElement& element) {
  std::wstring list;
  for (const auto& attr : element.attributes) {
    if (attr.name == L"name") continue;
    list += L' ';
    if (attr.name == L"value") {
      list += attr.value;
    } else if (attr.name == L"_value") {
      list += L"value=\"" + attr.value + L"\"";
    } else {
      list += attr.name + L"=\"" + attr.value + L"\"";
    }
  }
  size_t start = 0;
  while (start < list.size() && list[start] == L' ') ++start;
  return list.substr(start);
}

}  // namespace ui
