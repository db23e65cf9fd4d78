#include "toolkit/skin/font_warmer.h"

#include "toolkit/render/gdiplus_include.h"

namespace ui {

namespace {

constexpr int kCanvasWidth = 1024;
constexpr int kCanvasHeight = 64;

// Measures and draws `text` as the window's painter does (same string format
// and rendering mode), through `graphics` onto a scratch bitmap nobody sees.
void Warm(HDC dc, Gdiplus::Graphics& graphics, const WarmText& item) {
  Gdiplus::Font font(dc, &item.logfont);
  if (font.GetLastStatus() != Gdiplus::Ok || item.text.empty()) return;
  graphics.SetTextRenderingHint(item.bold ? Gdiplus::TextRenderingHintAntiAliasGridFit
                                          : Gdiplus::TextRenderingHintClearTypeGridFit);
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  const INT length = static_cast<INT>(item.text.size());
  Gdiplus::RectF box;
  graphics.MeasureString(item.text.c_str(), length, &font, Gdiplus::PointF(0, 0), &format, &box);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, 0, 0, 0));
  graphics.DrawString(item.text.c_str(), length, &font,
                      Gdiplus::RectF(0, 0, kCanvasWidth, kCanvasHeight), &format, &brush);
}

}  // namespace

FontWarmer::~FontWarmer() {
  if (thread_.joinable()) thread_.detach();
}

void FontWarmer::Add(std::vector<WarmText> texts) {
  if (texts.empty()) return;
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (WarmText& text : texts) queue_.push_back(std::move(text));
    if (running_) return;
    running_ = true;
    finished = std::move(thread_);
    thread_ = std::thread(&FontWarmer::Run, this);
  }
  // A helper that ran out of work earlier has ended or is about to.
  if (finished.joinable()) finished.join();
}

void FontWarmer::Join() {
  std::thread helper;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    helper = std::move(thread_);
  }
  if (helper.joinable()) helper.join();
}

void FontWarmer::Run() {
  HDC dc = CreateCompatibleDC(nullptr);
  // One scratch canvas for the whole run.
  Gdiplus::Bitmap canvas(kCanvasWidth, kCanvasHeight, PixelFormat32bppPARGB);
  Gdiplus::Graphics graphics(&canvas);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  const bool drawable = canvas.GetLastStatus() == Gdiplus::Ok;
  for (;;) {
    WarmText item;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) {
        running_ = false;
        break;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (dc && drawable) Warm(dc, graphics, item);
  }
  if (dc) DeleteDC(dc);
}

}  // namespace ui
