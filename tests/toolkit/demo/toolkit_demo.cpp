// Shows or measures the wizard layout of the skin folder in the current
// directory (no package: the skin files are read from the disk).
//   toolkit_demo show [page]   shows the window until it is closed (page 4
//                              gets a sample licence text)
//   toolkit_demo save FILE [page]  writes the painted ARGB surface, blended
//                              over a light backdrop, as a PNG (the true
//                              per-pixel alpha, which an X server without a
//                              compositor cannot show)
//   toolkit_demo bench [runs]  on the progress page: the cost of a full
//                              repaint, of a progress tick, of one button's
//                              repaint, of an unchanged value and of a layout
//                              pass, and the ratio tick / full repaint
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/render/gdiplus_include.h"
#include "toolkit/render/painter.h"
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

// CPU time of the calling thread in milliseconds (robust on a busy machine;
// counted in scheduler ticks, so only long loops give fine figures).
double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

struct Cost {
  double wall_ms;  // median
  double cpu_ms;   // mean thread CPU time
};

template <class F>
Cost Measure(int runs, F&& f) {
  const double cpu_start = ThreadCpuMs();
  const double wall = MedianMs(Time(runs, f));
  return {wall, (ThreadCpuMs() - cpu_start) / runs};
}

// Frames of the progress page: a full repaint against what one progress value
// costs now (bar and text), a repaint of one button (a step of its hot fade),
// an unchanged value, and what every frame costs whatever it paints.
int Bench(DemoWindow& window, int runs) {
  HWND hwnd = window.GetHWND();
  RECT rc;
  GetClientRect(hwnd, &rc);
  auto* bar = window.FindControlAs<ui::Progress>(L"progress");
  auto* text = window.FindControlAs<ui::Label>(L"progress_msg");
  ui::Control* button = window.FindControl(L"opt_custom");
  if (!bar || !text || !button) return 1;
  window.ShowWindow(true, false);
  window.PaintNow();
  // A button of the welcome page, where the pointer starts a hot fade.
  const Cost fade = Measure(runs, [&] {
    button->Invalidate();
    window.PaintNow();
  });
  ShowPage(window, 2);
  window.PaintNow();
  const Cost full = Measure(runs, [&] {
    window.InvalidateAll();
    window.PaintNow();
  });
  int value = 10;
  const Cost tick = Measure(runs, [&] {
    value = value >= 90 ? 10 : value + 1;
    bar->SetValue(value);
    text->SetText(L"正在安装，请不要关闭：" + std::to_wstring(value) + L"%");
    window.PaintNow();
  });
  const Cost same = Measure(runs, [&] {
    bar->SetValue(value);
    text->SetText(L"正在安装，请不要关闭：" + std::to_wstring(value) + L"%");
    window.PaintNow();
  });
  const Cost layout = Measure(runs, [&] { window.LayoutNow(); });
  // What every frame costs whatever it paints: one pixel of the corner.
  const Cost pixel = Measure(runs, [&] {
    window.Invalidate({0, 0, 1, 1});
    window.PaintNow();
  });
  printf("surface %ldx%ld, %d runs: median wall ms, mean thread CPU ms\n", rc.right, rc.bottom,
         runs);
  auto line = [](const char* name, const Cost& c) {
    printf("%-32s wall %7.3f  cpu %7.3f\n", name, c.wall_ms, c.cpu_ms);
  };
  line("full repaint", full);
  line("progress tick", tick);
  line("button (hot fade step)", fade);
  line("unchanged value", same);
  line("layout pass", layout);
  line("one-pixel frame", pixel);
  // Where a one-pixel frame goes: drawing set-up, and the system's update of
  // the layered window with a one-pixel dirty rectangle and without one.
  auto* surface = const_cast<ui::Surface*>(window.surface());
  line("  painter set-up", Measure(runs, [&] { ui::Painter p(*surface, {0, 0, 1, 1}); }));
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT dst{wr.left, wr.top};
  SIZE size{rc.right, rc.bottom};
  POINT src{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  RECT dirty{0, 0, 1, 1};
  const UPDATELAYEREDWINDOWINFO info{
      sizeof(info), nullptr, &dst, &size, surface->dc(), &src, 0, &blend, ULW_ALPHA, &dirty};
  line("  layered update, 1 px",
       Measure(runs, [&] { UpdateLayeredWindowIndirect(hwnd, &info); }));
  // The same without position and size: the window stays where it is.
  const UPDATELAYEREDWINDOWINFO in_place{
      sizeof(info), nullptr, nullptr, nullptr, surface->dc(), &src, 0, &blend, ULW_ALPHA, &dirty};
  line("  layered update, 1 px, in place",
       Measure(runs, [&] { UpdateLayeredWindowIndirect(hwnd, &in_place); }));
  line("  layered update, all", Measure(runs, [&] {
         UpdateLayeredWindow(hwnd, nullptr, &dst, &size, surface->dc(), &src, 0, &blend,
                             ULW_ALPHA);
       }));
  printf("progress tick / full repaint: wall %.3f, cpu %.3f\n", tick.wall_ms / full.wall_ms,
         full.cpu_ms > 0 ? tick.cpu_ms / full.cpu_ms : 0.0);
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
