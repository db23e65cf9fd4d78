#include "toolkit/skin/global_manager.h"

#include <commctrl.h>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/skin/font_warmer.h"

namespace ui {

namespace {

SkinResources& Resources() {
  static SkinResources resources;
  return resources;
}

ULONG_PTR g_gdiplus_token = 0;
// The start-up's glyph helper, joined by Startup and Shutdown.
FontWarmer g_font_warmer;
bool g_common_controls_loaded = false;

}  // namespace

bool GlobalManager::OpenSkinZip(const wchar_t* type, int id, const std::string& password) {
  return Resources().package().OpenResource(GetModuleHandleW(nullptr), type, id, password);
}

bool GlobalManager::OpenSkinZipMemory(const void* data, size_t size, const std::string& password) {
  return Resources().package().OpenMemory(data, size, password);
}

void GlobalManager::AllowSkinFilesOnDisk(bool allowed) {
  Resources().set_disk_files_allowed(allowed);
}

void GlobalManager::Startup(const std::wstring& resource_root, const std::wstring& theme_folder,
                            const std::wstring& language_folder) {
  Resources().Start(resource_root, theme_folder, language_folder);
  if (!g_gdiplus_token) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&g_gdiplus_token, &input, nullptr);
  }
  g_font_warmer.Join();
  // The default face at once, while the first layout is read.
  if (const FontInfo* font = Resources().GetFont(L"")) {
    g_font_warmer.Add({{font->logfont, font->bold, L"\x5B89\x88C5 Setup"}});
  }
}

void GlobalManager::WarmTexts(const std::vector<std::pair<std::wstring, std::wstring>>& texts) {
  std::vector<WarmText> items;
  for (const auto& [font_id, text] : texts) {
    const FontInfo* font = Resources().GetFont(font_id);
    if (!font) font = Resources().GetFont(L"");
    if (font && !text.empty()) items.push_back({font->logfont, font->bold, text});
  }
  g_font_warmer.Add(std::move(items));
}

// Loading the common controls library takes a tenth of a second under Wine. No
// window needs it before it shows (tooltips come with the pointer), and loading
// it earlier takes the processor from the first window. It loads on the UI
// thread: loaded beside it, its start-up would hold the loader lock while the
// UI thread starts a thread or loads a library of its own.
void GlobalManager::LoadCommonControls() {
  if (g_common_controls_loaded) return;
  g_common_controls_loaded = true;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
}

void GlobalManager::Shutdown() {
  g_font_warmer.Join();
  Resources().Close();
  if (g_gdiplus_token) {
    Gdiplus::GdiplusShutdown(g_gdiplus_token);
    g_gdiplus_token = 0;
  }
}

SkinResources& GlobalManager::Skin() { return Resources(); }

}  // namespace ui
