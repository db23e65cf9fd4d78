#include "toolkit/skin/font_warmer.h"

#include "toolkit/render/gdiplus_include.h"

namespace ui {

namespace {

// Measures and draws `text` as the window's painter does (same string format
// and rendering mode), onto a scratch bitmap nobody sees.
void Warm(HDC dc, const WarmText& item) {
  Gdiplus::Font font(dc, &item.logfont);
  if (font.GetLastStatus() != Gdiplus::Ok || item.text.empty()) return;
  Gdiplus::Bitmap canvas(1024, 64, PixelFormat32bppPARGB);
  if (canvas.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::Graphics graphics(&canvas);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  graphics.SetTextRenderingHint(item.bold ? Gdiplus::TextRenderingHintAntiAliasGridFit
                                          : Gdiplus::TextRenderingHintClearTypeGridFit);
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  const INT length = static_cast<INT>(item.text.size());
  Gdiplus::RectF box;
  graphics.MeasureString(item.text.c_str(), length, &font, Gdiplus::PointF(0, 0), &format, &box);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, 0, 0, 0));
  graphics.DrawString(item.text.c_str(), length, &font, Gdiplus::RectF(0, 0, 1024, 64), &format,
                      &brush);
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
    if (dc) Warm(dc, item);
  }
  if (dc) DeleteDC(dc);
}

}  // namespace ui
