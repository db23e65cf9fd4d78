// Start and end of the skin for the whole process (UI thread only).
//
//   ui::GlobalManager::OpenSkinZip(L"ZIP", 135, "");
//   ui::GlobalManager::Startup(L"", L"themes\\default", L"lang\\zh_CN");
//   ... windows ...
//   ui::GlobalManager::Shutdown();
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/skin/skin_resources.h"

namespace ui {

class GlobalManager {
 public:
  // Opens resource `type`/`id` of the executable as the skin package, closing
  // any package opened before. False leaves no package (files come from disk).
  static bool OpenSkinZip(const wchar_t* type, int id, const std::string& password);
  // Opens bytes already in memory (they must stay alive until Shutdown).
  static bool OpenSkinZipMemory(const void* data, size_t size, const std::string& password);
  // Whether skin files missing from the package may be read from disk (default yes).
  static void AllowSkinFilesOnDisk(bool allowed);
  // Loads global.xml and the language file, starts GDI+ and loads the default
  // font's face on a helper thread.
  static void Startup(const std::wstring& resource_root, const std::wstring& theme_folder,
                      const std::wstring& language_folder);
  // Loads the glyphs of these (font id, text) pairs on a helper thread, for a
  // window about to be painted; an unknown font id stands for the default font.
  static void WarmTexts(const std::vector<std::pair<std::wstring, std::wstring>>& texts);
  // Loads the common controls, once (UI thread; windows call it once they show).
  static void LoadCommonControls();
  // Closes the package, releases fonts and images, shuts GDI+ down.
  static void Shutdown();

  static SkinResources& Skin();
};

}  // namespace ui
