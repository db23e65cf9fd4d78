// The skin's process-wide resources: the package, the theme root, the font,
// colour, class and string tables, and the image cache. One instance lives in
// GlobalManager; tests make their own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/skin/image_cache.h"
#include "toolkit/skin/image_prefetch.h"
#include "toolkit/skin/skin_package.h"

namespace ui {

struct XmlElement;

struct FontInfo {
  std::wstring face;  // "system" already replaced
  int size = 12;      // character height in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
  LOGFONTW logfont{};
  std::shared_ptr<HFONT__> handle;     // deleted with DeleteObject
  std::shared_ptr<void> gdiplus_font;  // drawing font, made on first use
};

class SkinResources {
 public:
  static constexpr size_t kMaxDiskFile = 4 * 1024 * 1024;

  SkinResources();
  ~SkinResources();

  SkinPackage& package() { return package_; }

  // Whether files outside the package may be read (layouts, images, global.xml,
  // the language file). On by default; a program that must read nothing but its
  // own package turns it off before Start.
  void set_disk_files_allowed(bool allowed) { disk_files_allowed_ = allowed; }

  // Sets the theme root and loads global.xml and the language file.
  void Start(const std::wstring& resource_root, const std::wstring& theme_folder,
             const std::wstring& language_folder);
  // Closes the package, releases fonts, images and tables.
  void Close();

  const std::wstring& theme_root() const { return theme_root_; }

  // A layout or global.xml: from the package (UTF-8 as a whole) or the disk
  // (BOM skipped, 4 MiB limit). On failure `error` gets the reader's text.
  std::optional<std::wstring> ReadTextFile(const std::wstring& path, std::wstring* error) const;
  // Raw bytes of an image from the package, else the disk.
  std::optional<std::vector<uint8_t>> ReadBinaryFile(const std::wstring& path) const;

  // Fills the font, colour and class tables from a parsed global.xml root.
  void LoadGlobal(const XmlElement& root);
  void LoadLanguage(const std::wstring& path);

  // Font of `id`; empty id means the default font. Null when not defined.
  const FontInfo* GetFont(const std::wstring& id) const;
  const std::wstring& default_font_id() const { return default_font_id_; }
  // ARGB; 0 when the name is not in the table.
  unsigned GetColor(const std::wstring& name) const;
  // Attribute list text of a class, empty when not defined.
  std::wstring GetClass(const std::wstring& name) const;
  std::wstring GetString(const std::wstring& id) const;
  const std::wstring& default_text_color() const { return default_text_color_; }
  const std::wstring& default_disabled_text_color() const { return default_disabled_color_; }
  size_t font_count() const { return fonts_.size(); }

  // Image by full relative path (theme root + skin folder + name, or absolute).
  std::shared_ptr<SkinImage> GetImage(const std::wstring& path);
  ImageCache& image_cache() { return images_; }
  // Reads the images of `paths` (as for GetImage) now and decodes them on a
  // helper thread; GetImage then takes them from there.
  void PrefetchImages(const std::vector<std::wstring>& paths);

  void SetColorForTest(const std::wstring& name, unsigned argb) { colors_[name] = argb; }

 private:
  // The image cache's key of a skin path: its entry name, or the disk path.
  std::wstring ImageKey(const std::wstring& path) const;
  std::optional<std::vector<uint8_t>> ReadDisk(const std::wstring& path, size_t limit,
                                               std::wstring* error) const;
  void AddFont(const XmlElement& element);

  SkinPackage package_;
  bool disk_files_allowed_ = true;
  std::wstring theme_root_;
  std::map<std::wstring, FontInfo> fonts_;
  std::wstring default_font_id_;
  std::map<std::wstring, unsigned> colors_;
  std::map<std::wstring, std::wstring> classes_;
  std::map<std::wstring, std::wstring> strings_;
  std::wstring default_text_color_ = L"textdefaultcolor";
  std::wstring default_disabled_color_ = L"textdefaultdisablecolor";
  ImageCache images_;
  ImagePrefetch prefetch_;
};

// The class attribute list of a Class element (global.xml or a layout).
std::wstring BuildClassAttributeList(const XmlElement& element);

}  // namespace ui
