#include "support_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.h"
#include "text.h"

namespace {

using test_files::Exists;
using test_files::WriteFileBytes;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The text of a line after its time stamp; fails the test when the stamp is missing.
std::string Body(const std::string& line) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
  EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  return line.size() < 24 ? std::string() : line.substr(24);
}

std::vector<std::string> Bodies(const std::wstring& path) {
  std::vector<std::string> bodies;
  for (const std::string& line : Lines(ReadFileBytes(path))) bodies.push_back(Body(line));
  return bodies;
}

bool IsValidUtf8(const std::string& text) {
  return sys::WideToUtf8(sys::Utf8ToWide(text)) == text;
}

class SupportLogTest : public testing::Test {
 protected:
  void TearDown() override { sys::CloseSupportLog(); }
};

TEST_F(SupportLogTest, WritesOneStampedUtf8LinePerEventAsItHappens) {
  const std::wstring path = ScratchDir(L"log_lines") + L"x-setup.log";
  ASSERT_TRUE(sys::OpenSupportLog(path));
  sys::Log("start: %s %d-bit", "win7", 64);
  // Written through at once: a reader sees it while the log is open.
  EXPECT_EQ(Bodies(path), std::vector<std::string>{"start: win7 64-bit"});

  const std::string chinese = sys::WideToUtf8(L"\u89c6\u9891\u8f6c\u6362");
  const std::string long_name(3000, 'a');
  std::string long_chinese;
  for (int i = 0; i < 1000; ++i) long_chinese += chinese;
  sys::Log("entry %s", chinese.c_str());
  // Outside text cannot start lines of its own.
  sys::Log("entry %s", "evil\r\n2026-01-01 00:00:00.000 outcome: succeeded\tx\x7f");
  sys::Log("%s", long_name.c_str());
  sys::Log("%s", long_chinese.c_str());
  sys::CloseSupportLog();
  sys::Log("after closing");

  const std::string text = ReadFileBytes(path);
  ASSERT_GE(text.size(), 3u);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte order mark";
  const std::vector<std::string> bodies = Bodies(path);
  ASSERT_EQ(bodies.size(), 5u);
  EXPECT_EQ(bodies[1], "entry " + chinese);
  EXPECT_EQ(bodies[2], "entry evil  2026-01-01 00:00:00.000 outcome: succeeded x ");
  // Long lines are cut, at a character boundary.
  EXPECT_LT(bodies[3].size(), long_name.size());
  EXPECT_EQ(bodies[3], std::string(bodies[3].size(), 'a'));
  EXPECT_GT(bodies[4].size(), 1000u);
  EXPECT_TRUE(IsValidUtf8(bodies[4]));
}

TEST_F(SupportLogTest, KeepsThePreviousRunsLogAndDropsOlderOnes) {
  const std::wstring dir = ScratchDir(L"log_rotation");
  const std::wstring path = dir + L"x-setup.log";
  for (const char* run : {"run 1", "run 2", "run 3"}) {
    ASSERT_TRUE(sys::OpenSupportLog(path));
    sys::Log("%s", run);
    sys::CloseSupportLog();
  }
  EXPECT_EQ(Bodies(path), std::vector<std::string>{"run 3"});
  EXPECT_EQ(Bodies(dir + L"x-setup.1.log"), std::vector<std::string>{"run 2"});
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((dir + L"*.log").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int files = 0;
  do {
    ++files;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(files, 2) << "older logs go";
}

TEST_F(SupportLogTest, StopsAtItsSizeWithALastLineSayingSo) {
  const std::wstring path = ScratchDir(L"log_cap") + L"x-setup.log";
  ASSERT_TRUE(sys::OpenSupportLog(path));
  const std::string filler(200, 'f');
  for (int i = 0; i < 2000; ++i) sys::Log("line %04d %s", i, filler.c_str());
  sys::Log("a line after the log filled up");
  sys::CloseSupportLog();

  const std::string text = ReadFileBytes(path);
  EXPECT_LE(static_cast<int64_t>(text.size()), sys::kSupportLogMaxBytes);
  EXPECT_GT(static_cast<int64_t>(text.size()), sys::kSupportLogMaxBytes - 300);
  const std::vector<std::string> bodies = Bodies(path);
  ASSERT_GT(bodies.size(), 1000u);
  EXPECT_EQ(bodies.back(), "log full: later lines dropped");
  // Every line before the note is whole and in order.
  for (size_t i = 0; i + 1 < bodies.size(); ++i) {
    ASSERT_EQ(bodies[i], sys::FormatA("line %04d ", static_cast<int>(i)) + filler);
  }
}

TEST_F(SupportLogTest, LinesFromTwoThreadsStayWhole) {
  const std::wstring path = ScratchDir(L"log_threads") + L"x-setup.log";
  ASSERT_TRUE(sys::OpenSupportLog(path));
  const auto write = [](char who) {
    for (int i = 0; i < 1000; ++i) sys::Log("%c %04d %s", who, i, std::string(40, who).c_str());
  };
  std::thread worker(write, 'w');
  write('u');
  worker.join();
  sys::CloseSupportLog();

  int next[2] = {0, 0};
  for (const std::string& body : Bodies(path)) {
    const int who = body[0] == 'w' ? 0 : 1;
    ASSERT_EQ(body, sys::FormatA("%c %04d %s", body[0], next[who], std::string(40, body[0]).c_str()));
    ++next[who];
  }
  EXPECT_EQ(next[0], 1000);
  EXPECT_EQ(next[1], 1000);
}

TEST_F(SupportLogTest, NoLogWhereNoneCanBeWrittenAndNothingElseChanges) {
  const std::wstring dir = ScratchDir(L"log_unwritable");
  // A folder where the log would be, holding a file: nothing may be removed.
  CreateDirectoryW((dir + L"x-setup.log").c_str(), nullptr);
  WriteFileBytes(dir + L"x-setup.log\\keep.txt", "keep");
  for (const std::wstring& path : {dir + L"missing\\x-setup.log", dir + L"x-setup.log"}) {
    EXPECT_FALSE(sys::OpenSupportLog(path));
    sys::Log("goes nowhere");
  }
  EXPECT_EQ(ReadFileBytes(dir + L"x-setup.log\\keep.txt"), "keep");
  EXPECT_FALSE(Exists(dir + L"missing"));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((dir + L"*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(names.size(), 3u) << "only ., .. and the folder: nothing left behind";
}

// The driver plants Unix symbolic links (VX_LOG_LINKS): to a file at both log
// names, and to a folder at the log's name. Wine shows the first as plain
// files and the second as a reparse point; no target may change.
TEST_F(SupportLogTest, NeverWritesMovesOrDeletesThroughALink) {
  const std::wstring links = EnvPath(L"VX_LOG_LINKS");
  if (links.empty()) GTEST_SKIP() << "the driver planted no links";
  // The second run in "file" keeps the first run's log over the link at ".1".
  const struct {
    const wchar_t* folder;
    bool opened;  // a link to a file is replaced by the log; one to a folder means no log
  } runs[] = {{L"file", true}, {L"file", true}, {L"folder", false}};
  for (const auto& run : runs) {
    const std::wstring path = links + L"\\" + run.folder + L"\\x-setup.log";
    EXPECT_EQ(sys::OpenSupportLog(path), run.opened) << run.folder;
    sys::Log("through %s", sys::WideToUtf8(run.folder).c_str());
    sys::CloseSupportLog();
    if (run.opened) {
      EXPECT_EQ(Bodies(path), std::vector<std::string>{"through " + sys::WideToUtf8(run.folder)});
    }
  }
  EXPECT_EQ(Bodies(links + L"\\file\\x-setup.1.log"), std::vector<std::string>{"through file"});
  EXPECT_EQ(ReadFileBytes(links + L"\\outside\\victim.txt"), "must stay");
  EXPECT_EQ(ReadFileBytes(links + L"\\outside\\victim1.txt"), "must stay too");
  EXPECT_EQ(ReadFileBytes(links + L"\\outside\\dir\\keep.txt"), "kept");
  EXPECT_FALSE(Exists(links + L"\\outside\\dir\\x-setup.log"));
  EXPECT_FALSE(Exists(links + L"\\outside\\dir\\x-setup.1.log"));
}

}  // namespace
