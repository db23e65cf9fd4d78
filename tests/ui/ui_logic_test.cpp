// Page logic of the wizard that needs no window: space texts, the install
// folder rules, progress values and the coalescing progress hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "free_space.h"
#include "install_folder.h"
#include "progress_relay.h"
#include "progress_text.h"
#include "report_context.h"

namespace {

// A value moves to the next unit only when it is greater than 1024 of the current one: 1024 bytes
// stay "1024.00 B", while 1025 become 1.00 KB.
TEST(FormatByteCount, PicksUnitByStrictComparison) {
  struct Case {
    uint64_t bytes;
    const wchar_t* text;
  };
  // In the last row the exact quotient is about 2722.1349, which would print as 2722.13. The
  // nearest single-precision number is about 2722.1350, which prints as 2722.14, so changing the
  // type of the division changes the text.
  const Case cases[] = {
      {0, L"0.00 B"},
      {1024, L"1024.00 B"},
      {1025, L"1.00 KB"},
      {1048576, L"1024.00 KB"},
      {1048577, L"1.00 MB"},
      {1073741824, L"1024.00 MB"},
      {1073741825, L"1.00 GB"},
      {107374182400, L"100.00 GB"},
      // 2722.135... in double precision; the single-precision quotient rounds up.
      {2922870096198, L"2722.14 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatByteCount(c.bytes), c.text) << c.bytes;
}

TEST(FormatFreeSpace, ReadsTheDriveAndIsEmptyWithoutOne) {
  // The amount depends on the machine, so only the blank between number and unit is checked.
  EXPECT_NE(FormatFreeSpace(L"C:").find(L" "), std::wstring::npos);
  EXPECT_EQ(FormatFreeSpace(L"\\\\"), L"");
  EXPECT_EQ(FormatFreeSpace(L"Q:"), L"");  // no such drive in the prefix
}

TEST(InstallFolder, DefaultParentIsTheRoamingFolder) {
  struct Case {
    const wchar_t* local;
    const wchar_t* parent;
  };
  // Replacing the first "Local" in the second row would give a path under C:\Roaming, which is why
  // that row has the word twice.
  const Case cases[] = {
      {L"C:\\users\\ann\\AppData\\Local\\", L"C:\\users\\ann\\AppData\\Roaming\\"},
      // Only the last "Local" is replaced.
      {L"C:\\Local\\ann\\AppData\\Local\\", L"C:\\Local\\ann\\AppData\\Roaming\\"},
      // No "Local" at all: the folder itself.
      {L"C:\\users\\ann\\Application Data\\", L"C:\\users\\ann\\Application Data\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultInstallParent(c.local), c.parent) << c.local;
}

// The parent may come with or without its closing backslash, as in a drive root. The result ends
// with one in either case.
TEST(InstallFolder, InstallNameIsAppendedOnceWithOneBackslash) {
  EXPECT_EQ(AppendInstallName(L"C:\\Roaming\\", L"ZelClipmorph"), L"C:\\Roaming\\ZelClipmorph\\");
  EXPECT_EQ(AppendInstallName(L"D:\\Games", L"ZelClipmorph"), L"D:\\Games\\ZelClipmorph\\");
  EXPECT_EQ(AppendInstallName(L"D:\\", L"ZelClipmorph"), L"D:\\ZelClipmorph\\");
}

// An empty second argument is what FormatFreeSpace returns for a drive it cannot read, so the two
// functions meet here.
TEST(InstallFolder, SpaceMessageSaysUnknownWhenFreeSpaceIsMissing) {
  EXPECT_EQ(FormatSpaceMessage(L"134MB", L"2.50 GB"), L"所需空间：134MB 可用空间：2.50 GB");
  EXPECT_EQ(FormatSpaceMessage(L"134MB", L""), L"所需空间：134MB 可用空间：未知");
}

// Fractions are not shown, so 2.4 gives 2%. At 100 the number and percent sign go and the leading
// text stays.
TEST(ProgressText, NumberUntilOneHundred) {
  EXPECT_EQ(DownloadProgressText(25), L"正在安装，请不要关闭：25%");
  EXPECT_EQ(DownloadProgressText(2.4), L"正在安装，请不要关闭：2%");
  EXPECT_EQ(DownloadProgressText(100), L"正在安装，请不要关闭：");
  EXPECT_EQ(InstallProgressText(97), L"正在安装，请不要关闭：97%");
  EXPECT_EQ(InstallProgressText(100), L"正在安装，请不要关闭：");
}

TEST(ProgressText, AFailureNamesItsCause) {
  using install::InstallResult;
  // Success and a stop are not failures, so they give an empty text.
  const std::pair<InstallResult, const wchar_t*> cases[] = {
      {InstallResult::kDownloadFailed, L"下载失败，请检查网络连接后点击重试"},
      {InstallResult::kUnpackFailed, L"安装失败，请关闭正在运行的程序后点击重试"},
      {InstallResult::kDiskFull, L"安装失败，磁盘空间不足，请释放空间后点击重试"},
      {InstallResult::kSucceeded, L""},
      {InstallResult::kStopped, L""},
  };
  for (const auto& [result, text] : cases) {
    EXPECT_EQ(FailureText(result), text) << static_cast<int>(result);
  }
}

// The file name without its extension is split at underscores: the second part, in lower case,
// becomes pos and the third becomes bdvid. A part that is absent is reported as "empty".
TEST(ReportContext, FieldsComeFromTheInstallerFileName) {
  struct Case {
    const wchar_t* module_name;
    const char* setup;
    const char* pos;
    const char* bdvid;
  };
  // A suffix such as " (1)" stays in the last part. Names outside ASCII are expected as code page
  // 936 bytes, two for each of these characters.
  const Case cases[] = {
      {L"Clipmorph_Web01_778.exe", "Clipmorph_Web01_778", "web01", "778"},
      {L"VexaroSetup.exe", "VexaroSetup", "empty", "empty"},
      {L"a_b_c (1).exe", "a_b_c (1)", "b", "c (1)"},
      {L"setup.v2_Pos.exe", "setup.v2_Pos", "pos", "empty"},  // only the last dot ends the name
      {L"noext_x", "noext_x", "x", "empty"},
      {L"\u5b89\u88c5_\u4e2d.exe", "\xb0\xb2\xd7\xb0_\xd6\xd0", "\xd6\xd0",
       "empty"},  // code page 936
  };
  for (const Case& c : cases) {
    const net::ReportContext context = ReportContextFor(c.module_name, "1.0.3.27", "win10");
    EXPECT_EQ(context.setup, c.setup) << c.setup;
    EXPECT_EQ(context.pos, c.pos) << c.setup;
    EXPECT_EQ(context.bdvid, c.bdvid) << c.setup;
    EXPECT_EQ(context.packdt, "1.0.3.27");
    EXPECT_EQ(context.appver, "1.0.3.27");
    EXPECT_EQ(context.os, "win10");
    EXPECT_EQ(context.appid, "clipmorph");
  }
}

// A UI queue the test drains by hand.
class FakeUiQueue {
 public:
  // Called from the worker thread while the test thread drains, hence the lock. The high-water
  // mark is taken right after the push, so a short-lived second entry is still counted.
  bool Post(ProgressRelay::Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    max_pending_ = std::max(max_pending_, tasks_.size());
    return true;
  }
  // Each task is moved out and run with the lock released, so a task may post again, and the
  // worker can post meanwhile, without a deadlock. Returns once the queue is found empty.
  void RunAll() {
    for (;;) {
      ProgressRelay::Task task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  size_t max_pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_pending_;
  }

 private:
  std::mutex mutex_;
  std::deque<ProgressRelay::Task> tasks_;
  size_t max_pending_ = 0;
};

TEST(ProgressRelay, CoalescesToOnePendingTaskShowingTheLatestValue) {
  FakeUiQueue ui;
  std::vector<double> shown;
  // The first callback runs on the offering thread and goes through the locked queue. The second
  // runs inside RunAll on the test thread, so `shown` needs no lock.
  auto relay = ProgressRelay::Create([&](ProgressRelay::Task t) { return ui.Post(std::move(t)); },
                                     [&](double v) { shown.push_back(v); });
  std::thread worker([&] {
    // Offers 0.01 up to 5000 / 100.0, which is exactly 50.0, so the equality tests below are
    // reliable.
    for (int i = 1; i <= 5000; ++i) relay->Offer(i / 100.0);
  });
  // The UI drains while the worker offers, as the real loop would.
  while (shown.empty() || shown.back() != 50.0) ui.RunAll();
  worker.join();
  // After the join no more offers can come, so this drain empties the queue for good.
  ui.RunAll();

  EXPECT_EQ(ui.max_pending(), 1u);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 50.0);
  // Values may be skipped but must never go backwards.
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i - 1], shown[i]);

  // After a drain, the next value queues a fresh task.
  relay->Offer(7);
  ui.RunAll();
  EXPECT_EQ(shown.back(), 7.0);
}

TEST(ProgressRelay, WithAnIntervalHandsOverAtMostOncePerIntervalAndTheLatestLast) {
  FakeUiQueue ui;
  std::vector<double> shown;
  auto relay = ProgressRelay::Create([&](ProgressRelay::Task t) { return ui.Post(std::move(t)); },
                                     [&](double v) { shown.push_back(v); }, 50);
  const auto start = std::chrono::steady_clock::now();
  int offered = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
    // Draining after each offer leaves no task waiting, so it is the interval, not coalescing,
    // that keeps the number of shown values down.
    relay->Offer(++offered);
    ui.RunAll();
  }
  EXPECT_GE(shown.size(), 2u);
  // 300 ms at 50 ms apart gives 6, plus 2 for the edges, so at most 8.
  EXPECT_LE(shown.size(), 300u / 50 + 2);
  EXPECT_LT(shown.size() * 10, static_cast<size_t>(offered));
  // The next offer after a quiet interval is shown at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // A value below all earlier ones cannot be confused with a late one from the loop.
  relay->Offer(-1);
  ui.RunAll();
  EXPECT_EQ(shown.back(), -1.0);
}

// A relay that still counted the refused task as pending would never post again. The value 3 is
// lost with its task, and only 4 reaches the display.
TEST(ProgressRelay, ARefusedPostDoesNotBlockLaterValues) {
  bool accept = false;
  std::vector<ProgressRelay::Task> queued;
  std::vector<double> shown;
  auto relay = ProgressRelay::Create(
      [&](ProgressRelay::Task t) {
        if (accept) queued.push_back(std::move(t));
        return accept;
      },
      [&](double v) { shown.push_back(v); });
  relay->Offer(3);
  accept = true;
  relay->Offer(4);
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  EXPECT_EQ(shown, std::vector<double>{4});
}

}  // namespace
