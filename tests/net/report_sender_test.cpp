#include "net/report_sender.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Records what goes out and when; a send may be held until the test lets it go.
class Recorder {
 public:
  Recorder() : release_(CreateEventW(nullptr, TRUE, TRUE, nullptr)), start_(GetTickCount()) {}
  ~Recorder() {
    Release();
    CloseHandle(release_);
  }

  net::ReportSender::SendFn Fn() {
    return [this](const net::PendingReport& report) {
      WaitForSingleObject(release_, INFINITE);
      const std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back({report.node + "/" + report.fathernode, GetTickCount() - start_});
    };
  }
  void Hold() { ResetEvent(release_); }
  void Release() { SetEvent(release_); }

  struct Sent {
    std::string what;
    DWORD at_ms;
  };
  std::vector<Sent> sent() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  std::vector<std::string> what() {
    std::vector<std::string> out;
    for (const Sent& s : sent()) out.push_back(s.what);
    return out;
  }

 private:
  HANDLE release_;
  const DWORD start_;
  std::mutex mutex_;
  std::vector<Sent> sent_;
};

net::ReportContext Context() {
  net::ReportContext context;
  context.appid = "clipmorph";
  context.pos = "web";
  return context;
}

constexpr char kMachine[] = "00112233445566778899aabbccddeeff";

TEST(ReportSenderTest, GoesOutInTheOrderHandedOverOnceEachIsDue) {
  Recorder recorder;
  net::ReportSender sender(recorder.Fn());
  // The start report waits its second; what follows waits behind it.
  sender.Send(Context(), kMachine, "inst", "", 300);
  sender.Send(Context(), kMachine, "install", "inst");
  sender.Send(Context(), kMachine, "succeed", "install");
  sender.Send(Context(), kMachine, "iclose", "inst");
  for (int waited = 0; recorder.sent().size() < 4 && waited < 5000; waited += 10) Sleep(10);
  ASSERT_EQ(recorder.what(),
            (std::vector<std::string>{"inst/", "install/inst", "succeed/install", "iclose/inst"}));
  EXPECT_GE(recorder.sent()[1].at_ms, 280u) << "behind the start report";
}

TEST(ReportSenderTest, NoCallerWaitsForAServerThatDoesNotAnswer) {
  Recorder recorder;
  recorder.Hold();  // the first send never comes back until released
  net::ReportSender sender(recorder.Fn());
  const DWORD before = GetTickCount();
  sender.Send(Context(), kMachine, "install", "inst");
  Sleep(50);  // in flight now
  sender.Send(Context(), kMachine, "iclose", "inst");
  EXPECT_LT(GetTickCount() - before, 200u);

  // The end of the program waits only as long as it is told.
  const DWORD finishing = GetTickCount();
  EXPECT_FALSE(sender.Finish(200));
  const DWORD waited = GetTickCount() - finishing;
  EXPECT_GE(waited, 150u);
  EXPECT_LT(waited, 600u);
  EXPECT_TRUE(recorder.what().empty());

  // Once the server answers, what was due still goes out, in order.
  recorder.Release();
  EXPECT_TRUE(sender.Finish(5000));
  EXPECT_EQ(recorder.what(), (std::vector<std::string>{"install/inst", "iclose/inst"}));
}

TEST(ReportSenderTest, TheEndsWaitCountsFromTheUsersLastClick) {
  Recorder recorder;
  recorder.Hold();
  net::ReportSender sender(recorder.Fn());
  sender.Send(Context(), kMachine, "iclose", "inst");
  sender.Close();  // the click
  Sleep(300);      // the program takes its time to end
  const DWORD finishing = GetTickCount();
  EXPECT_FALSE(sender.Finish(400));
  EXPECT_LT(GetTickCount() - finishing, 250u);
  recorder.Release();
  EXPECT_TRUE(sender.Finish(5000)) << "the time ran out, not the report";
}

TEST(ReportSenderTest, TheEndDropsWhatIsNotDueAndWhatComesAfter) {
  Recorder recorder;
  net::ReportSender sender(recorder.Fn());
  sender.Send(Context(), kMachine, "inst", "", 10000);  // the user quit within the delay
  sender.Send(Context(), kMachine, "iclose", "inst");
  const DWORD finishing = GetTickCount();
  ASSERT_TRUE(sender.Finish(5000));
  EXPECT_LT(GetTickCount() - finishing, 1000u) << "a report not yet due holds nothing";
  sender.Send(Context(), kMachine, "late", "");
  Sleep(100);
  EXPECT_EQ(recorder.what(), std::vector<std::string>{"iclose/inst"});
}

TEST(ReportSenderTest, ADelayedReportGoesOutNoEarlierThanAsked) {
  Recorder recorder;
  net::ReportSender sender(recorder.Fn());
  sender.Send(Context(), kMachine, "inst", "", 300);
  Sleep(600);
  ASSERT_TRUE(sender.Finish(5000));
  const std::vector<Recorder::Sent> sent = recorder.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_GE(sent[0].at_ms, 280u);  // GetTickCount's steps
}

TEST(ReportSenderTest, DroppingTheSenderDoesNotWait) {
  Recorder recorder;
  recorder.Hold();
  auto sender = std::make_unique<net::ReportSender>(recorder.Fn());
  sender->Send(Context(), kMachine, "succeed", "install");
  Sleep(50);
  const DWORD before = GetTickCount();
  sender.reset();
  EXPECT_LT(GetTickCount() - before, 100u);
  recorder.Release();
  Sleep(200);  // the thread ends on its own, with what it had in flight
  EXPECT_EQ(recorder.what(), std::vector<std::string>{"succeed/install"});
}

}  // namespace
