#include "toolkit/skin/global_manager.h"

#include <commctrl.h>

#include <thread>

#include "toolkit/render/gdiplus_include.h"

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
struct Warmers {
  std::thread font;
  std::thread controls;
  ~Warmers() {
    for (std::thread* t : {&font, &controls}) {
      if (t->joinable()) t->detach();
    }
  }
};
Warmers g_warmers;

void JoinWarmers() {
  for (std::thread* t : {&g_warmers.font, &g_warmers.controls}) {
    if (t->joinable()) t->join();
  }
}

// Loading a typeface is the slowest step before a window first shows (over
// 0.1 s for a CJK face under Wine, taken by the first text measurement). A
// helper thread loads the default font's face while the layout is read; the
// system keeps loaded faces for the whole process.
void WarmFontFace(LOGFONTW logfont) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  {
    Gdiplus::Font font(dc, &logfont);
    Gdiplus::Graphics graphics(dc);
    Gdiplus::RectF box;
    graphics.MeasureString(L"\x5B89\x88C5 Setup", -1, &font, Gdiplus::PointF(0, 0), &box);
  }
  DeleteDC(dc);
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
  if (const FontInfo* font = Resources().GetFont(L"")) {
    g_warmers.font = std::thread(WarmFontFace, font->logfont);
  }
}

void GlobalManager::WindowShown() {
  if (g_warmers.controls.joinable()) return;
  g_warmers.controls = std::thread(LoadCommonControls);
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
