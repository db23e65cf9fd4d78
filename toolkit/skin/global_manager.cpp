#include "toolkit/skin/global_manager.h"

#include <commctrl.h>

#include "toolkit/render/gdiplus_include.h"

namespace ui {

namespace {

SkinResources& Resources() {
  static SkinResources resources;
  return resources;
}

ULONG_PTR g_gdiplus_token = 0;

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
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
}

void GlobalManager::Shutdown() {
  Resources().Close();
  if (g_gdiplus_token) {
    Gdiplus::GdiplusShutdown(g_gdiplus_token);
    g_gdiplus_token = 0;
  }
}

SkinResources& GlobalManager::Skin() { return Resources(); }

}  // namespace ui
