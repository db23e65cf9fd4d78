// How long a window leaves its messages unanswered, from outside its process:
//   responsiveness_probe WINDOW_TITLE STOP_FILE
// waits for a visible top-level window titled WINDOW_TITLE, then every 20 ms sends it
// WM_NULL through SendMessageTimeout and times the answer, until STOP_FILE exists
// or the window is gone. Prints, times in milliseconds:
//   probes COUNT longest MS at MS_SINCE_FOUND median MS
//   found UNIX_MS                      (wall clock, to line up with the driver's steps)
//   stall MS at MS_SINCE_FOUND         (one line per answer slower than 40 ms)
// A probe waits for its answer up to 120 s, so a frozen window shows in full.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr DWORD kProbeEveryMs = 20;
constexpr UINT kAnswerLimitMs = 120000;
constexpr double kStallMs = 40;

double UnixMs() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks - 116444736000000000ULL) / 10000.0;
}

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
  const double found_unix = UnixMs();
  std::vector<double> answers;
  std::vector<std::pair<double, double>> stalls;  // took, at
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
    if (took > kStallMs) stalls.emplace_back(took, sent - found);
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
  std::printf("found %.0f\n", found_unix);
  for (const auto& [took, at] : stalls) std::printf("stall %.1f at %.0f\n", took, at);
  return 0;
}
