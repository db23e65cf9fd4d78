// Loads typefaces and the glyphs of given texts on a helper thread, so that the
// UI thread's first measuring and drawing find them loaded: under Wine the
// first use of a face costs a tenth of a second (the drawing library lists
// every installed font), and each new size and glyph a few milliseconds more.
//
//   warmer.Add({{logfont, false, L"立即安装"}});   // returns at once
//   ...
//   warmer.Join();                                 // before the library shuts down
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {

struct WarmText {
  LOGFONTW logfont{};
  bool bold = false;  // bold text is drawn with another rendering mode
  std::wstring text;
};

class FontWarmer {
 public:
  FontWarmer() = default;
  // A process that ends without Join leaves the helper to end with it.
  ~FontWarmer();
  FontWarmer(const FontWarmer&) = delete;
  FontWarmer& operator=(const FontWarmer&) = delete;

  // Queues `texts` (in order) and starts the helper when it is not running.
  void Add(std::vector<WarmText> texts);
  // Waits until everything queued so far is done.
  void Join();

 private:
  void Run();

  std::mutex mutex_;
  std::deque<WarmText> queue_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace ui
