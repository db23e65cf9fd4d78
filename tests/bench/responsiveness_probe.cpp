// How long a window leaves its messages unanswered, from outside its process:
//   responsiveness_probe WINDOW_TITLE STOP_FILE
// waits for a visible top-level window titled WINDOW_TITLE, then every 20 ms sends it
// WM_NULL through SendMessageTimeout and times the answer, until STOP_FILE exists
// or the window is gone. Prints, times in milliseconds:
//   probes COUNT longest MS at MS_SINCE_FOUND median MS
// A probe waits for its answer up to 120 s, so a frozen window shows in full.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr DWORD kProbeEveryMs = 20;
constexpr UINT kAnswerLimitMs = 120000;

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: responsiveness_probe WINDOW_TITLE STOP_FILE\n");
    return 2;
  }
  const wchar_t* title = argv[1];
  const wchar_t* stop_file = argv[2];
  const auto stopped = [stop_file] {
    return GetFileAttributesW(stop_file) != INVALID_FILE_ATTRIBUTES;
  };

  // From the moment the user can see it: a window still being set up before its
  // first show is the start-up's share, which the window benchmark measures.
  HWND wnd = nullptr;
  while (!(wnd = FindWindowW(nullptr, title)) || !IsWindowVisible(wnd)) {
    if (stopped()) return 1;
    Sleep(5);
  }
  const double found = NowMs();
  std::vector<double> answers;
  double longest = 0;
  double longest_at = 0;
  while (!stopped() && IsWindow(wnd)) {
    const double sent = NowMs();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerLimitMs, &result) &&
        !IsWindow(wnd)) {
      break;  // gone while we asked
    }
    const double took = NowMs() - sent;
    answers.push_back(took);
    if (took > longest) {
      longest = took;
      longest_at = sent - found;
    }
    Sleep(kProbeEveryMs);
  }
  if (answers.empty()) return 1;
  std::vector<double> sorted = answers;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  std::printf("probes %zu longest %.1f at %.0f median %.1f\n", answers.size(), longest, longest_at,
              sorted[sorted.size() / 2]);
  return 0;
}
