#include "toolkit/skin/global_manager.h"

#include <commctrl.h>

#include <thread>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/skin/font_warmer.h"

namespace ui {

namespace {

SkinResources& Resources() {
  static SkinResources resources;
  return resources;
}

ULONG_PTR g_gdiplus_token = 0;
// Helper threads of the start-up, joined by Shutdown; a process that ends
// without it leaves them to end with it (a std::thread destroyed unjoined
// would abort the process).
FontWarmer g_font_warmer;
struct ControlsLoader {
  std::thread thread;
  ~ControlsLoader() {
    if (thread.joinable()) thread.detach();
  }
};
ControlsLoader g_controls;

void JoinWarmers() {
  g_font_warmer.Join();
  if (g_controls.thread.joinable()) g_controls.thread.join();
}

// Loading the common controls library takes a tenth of a second under Wine. No
// window needs it before it shows (tooltips come with the pointer), and loading
// it earlier takes the processor from the first window, so a helper thread
// loads it once a window is on screen.
void LoadCommonControls() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
}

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
  JoinWarmers();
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

void GlobalManager::WindowShown() {
  if (g_controls.thread.joinable()) return;
  g_controls.thread = std::thread(LoadCommonControls);
}

void GlobalManager::Shutdown() {
  JoinWarmers();
  Resources().Close();
  if (g_gdiplus_token) {
    Gdiplus::GdiplusShutdown(g_gdiplus_token);
    g_gdiplus_token = 0;
  }
}

SkinResources& GlobalManager::Skin() { return Resources(); }

}  // namespace ui
