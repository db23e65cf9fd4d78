// Shows or measures the wizard layout of the skin folder in the current
// directory (no package: the skin files are read from the disk).
//   toolkit_demo show [page]   shows the window until it is closed (page 4
//                              gets a sample licence text)
//   toolkit_demo save FILE [page]  writes the painted ARGB surface, blended
//                              over a light backdrop, as a PNG (the true
//                              per-pixel alpha, which an X server without a
//                              compositor cannot show)
//   toolkit_demo bench [runs]  prints the median times of a full repaint and
//                              of a layout pass against a plain GDI+
//                              clear-and-blit of the same surface
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/surface.h"
#include "toolkit/ui_toolkit.h"

namespace {

class DemoWindow : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"vx_toolkit_demo"; }
  std::wstring GetSkinFolder() override { return L"clipmorph"; }
  std::wstring GetSkinFile() override { return L"controls.xml"; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
  void OnFinalMessage(HWND) override {}
};

void ShowPage(ui::Window& window, int page) {
  auto* tab = window.FindControlAs<ui::Box>(L"maintab");
  for (int i = 0; tab && i < tab->GetCount(); ++i) tab->GetItemAt(i)->SetVisible(i == page);
  if (auto* name = window.FindControlAs<ui::Label>(L"setup_name_pg1")) name->SetText(L"Clipmorph");
  if (auto* edit = window.FindControlAs<ui::RichEdit>(L"edt_shouquan")) {
    std::wstring text;
    for (int i = 1; i <= 40; ++i) {
      text +=
          L"第" + std::to_wstring(i) + L"条 用户使用许可协议的示例文字，用于检查换行与滚动。\r\n";
    }
    edit->SetText(text);
    edit->SetRich(true);
  }
}

// A plain light backdrop, so that the drop shadow shows in screenshots.
HWND CreateBackdrop() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(0xD8, 0xDD, 0xE3));
  wc.lpszClassName = L"vx_demo_backdrop";
  RegisterClassW(&wc);
  HWND backdrop = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"backdrop", WS_POPUP, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(backdrop, SW_SHOWNOACTIVATE);
  UpdateWindow(backdrop);
  return backdrop;
}

bool SaveSurface(const ui::Surface& surface, const std::wstring& file) {
  const int margin = 20;
  Gdiplus::Bitmap out(surface.width() + 2 * margin, surface.height() + 2 * margin,
                      PixelFormat32bppARGB);
  Gdiplus::Bitmap source(surface.width(), surface.height(), surface.width() * 4,
                         PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(surface.pixels()));
  {
    Gdiplus::Graphics g(&out);
    g.Clear(Gdiplus::Color(255, 0xD8, 0xDD, 0xE3));
    g.DrawImage(&source, margin, margin, surface.width(), surface.height());
  }
  const CLSID kPngEncoder = {
      0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  return out.Save(file.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

double MedianMs(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <class F>
std::vector<double> Time(int runs, F&& f) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return samples;
}

int Bench(DemoWindow& window, int runs) {
  HWND hwnd = window.GetHWND();
  RECT rc;
  GetClientRect(hwnd, &rc);
  window.PaintNow();
  const double paint = MedianMs(Time(runs, [&] { window.PaintNow(); }));
  const double layout = MedianMs(Time(runs, [&] { window.LayoutNow(); }));
  // The baseline: clear the same size of ARGB surface with GDI+ and push it.
  ui::Surface surface(rc.right, rc.bottom);
  const double blit = MedianMs(Time(runs, [&] {
    Gdiplus::Bitmap bitmap(surface.width(), surface.height(), surface.width() * 4,
                           PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(surface.pixels()));
    {
      Gdiplus::Graphics g(&bitmap);
      g.Clear(Gdiplus::Color(0, 0, 0, 0));
    }
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT dst{wr.left, wr.top};
    SIZE size{surface.width(), surface.height()};
    POINT src{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, nullptr, &dst, &size, surface.dc(), &src, 0, &blend, ULW_ALPHA);
  }));
  printf("surface %ldx%ld, %d runs (medians)\n", rc.right, rc.bottom, runs);
  printf("full repaint   %.3f ms  (%.2f x clear-and-blit)\n", paint, paint / blit);
  printf("layout pass    %.3f ms  (%.3f x clear-and-blit)\n", layout, layout / blit);
  printf("clear-and-blit %.3f ms\n", blit);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "show";
  ui::GlobalManager::OpenSkinZip(L"ZIP", 135, "");
  ui::GlobalManager::Startup(L"", L"themes\\default", L"lang\\zh_CN");
  int result = 0;
  {
    DemoWindow window;
    if (!window.Create(nullptr, L"toolkit demo", 0x00CE0000, 0, true, RECT{})) return 1;
    int page = 0;
    if (mode == "show" && argc > 2) page = atoi(argv[2]);
    if (mode == "save" && argc > 3) page = atoi(argv[3]);
    ShowPage(window, page);
    window.CenterWindow();
    if (mode == "save" && argc > 2) {
      window.PaintNow();
      const std::string file = argv[2];
      result = SaveSurface(*window.surface(), std::wstring(file.begin(), file.end())) ? 0 : 1;
    } else if (mode == "bench") {
      result = Bench(window, argc > 2 ? atoi(argv[2]) : 200);
    } else {
      CreateBackdrop();
      window.ShowWindow(true, true);
      if (auto* edit = window.FindControlAs<ui::RichEdit>(L"edt_shouquan")) {
        printf("licence scroll %d of %d\n", edit->GetScrollPos(), edit->GetScrollRange());
        fflush(stdout);
      }
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (window.GetHWND()) DestroyWindow(window.GetHWND());
  }
  ui::GlobalManager::Shutdown();
  return result;
}
