#include "unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "install_root.h"
#include "packages_expected.h"
#include "staged_switch.h"
#include "switch_record.h"
#include "sys/folders.h"
#include "sys/text.h"
#include "test_support.h"

namespace {

using install::UnpackPackage;
using install::UnpackResult;
using namespace install_test;

std::vector<std::wstring> PendingDeletions() {
  std::vector<wchar_t> buffer(1 << 16);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                   L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, buffer.data(),
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  // Pairs of (source, target); an empty target means "delete".
  std::vector<std::wstring> strings;
  for (const wchar_t* p = buffer.data(); p < buffer.data() + size / sizeof(wchar_t);) {
    std::wstring s = p;
    strings.push_back(s);
    p += s.size() + 1;
  }
  std::vector<std::wstring> deletions;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i + 1].empty()) deletions.push_back(strings[i]);
  }
  return deletions;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

struct ProgressCase {
  const wchar_t* package;
  std::vector<int> progress;
};

std::vector<int> Range(int from, int to) {
  std::vector<int> values;
  for (int value = from; value < to; ++value) values.push_back(value);
  return values;
}

class UnpackProgressTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(UnpackProgressTest, PostsEachNewValueAsEntriesAreDone) {
  const std::wstring dir = FreshDir(L"progress");
  std::vector<int> seen;
  std::atomic<bool> stop{false};
  EXPECT_EQ(UnpackPackage(
                OpenFixture(GetParam().package), dir,
                [&seen](int percent) { seen.push_back(percent); }, stop)
                .result,
            UnpackResult::kDone);
  EXPECT_EQ(seen, GetParam().progress);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UnpackProgressTest,
    testing::Values(ProgressCase{L"ten.zip", {50, 54, 59, 63, 68, 72, 77, 81, 86, 90}},
                    ProgressCase{L"one.zip", {50}}, ProgressCase{L"none.zip", {}},
                    // 400 entries: every value from 50 to 94 once.
                    ProgressCase{L"many_small.zip", Range(50, 95)}));

// Entries are staged by several threads, each through its own view of the
// package: any number of them leaves the same files, with the same progress.
TEST(UnpackTest, AnyNumberOfThreadsLeavesTheSameFilesAndProgress) {
  for (const wchar_t* package : {L"mixed_methods.zip", L"allowed.zip", L"ten.zip"}) {
    std::vector<std::pair<std::wstring, std::string>> first;
    std::vector<int> first_progress;
    for (int threads : {1, 2, 4}) {
      const std::string label =
          testing::PrintToString(std::wstring(package)) + " " + std::to_string(threads);
      const std::wstring dir = FreshDir(L"threads");
      std::vector<int> seen;
      std::atomic<bool> stop{false};
      ASSERT_EQ(UnpackPackage(OpenFixture(package), dir,
                              [&seen](int percent) { seen.push_back(percent); }, stop, threads)
                    .result,
                UnpackResult::kDone)
          << label;
      std::vector<std::pair<std::wstring, std::string>> files;
      for (const std::wstring& name : ListFiles(dir)) {
        files.emplace_back(name, ReadFileBytes(dir + name));
      }
      EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << label;
      if (threads == 1) {
        first = files;
        first_progress = seen;
      } else {
        EXPECT_EQ(files, first) << label;
        EXPECT_EQ(seen, first_progress) << label;
      }
    }
  }
}

TEST(UnpackTest, EmptyFilesAndFolderEntriesSurviveBothPasses) {
  const std::wstring dir = FreshDir(L"empty-files");
  std::atomic<bool> stop{false};
  ASSERT_EQ(
      UnpackPackage(OpenFixture(L"nested_py.zip"), dir, nullptr, stop)
          .result,
      UnpackResult::kDone);
  for (const wchar_t* empty : {L"empty.txt", L"res\\deep\\empty.dat"}) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW((dir + empty).c_str(), GetFileExInfoStandard, &data));
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);
  }
  EXPECT_TRUE(GetFileAttributesW((dir + L"bin\\empty_dir").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  SetFileAttributesW((dir + L"docs\\readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(UnpackTest, PackagesThatCannotBeUnpackedFail) {
  struct Case {
    const wchar_t* package;
    UnpackResult result;
    bool writes_nothing;
  };
  const Case cases[] = {{L"notzip.bin", UnpackResult::kNotAnArchive, true},
                        {L"no-such-package.zip", UnpackResult::kNotAnArchive, true},
                        {L"corrupt.zip", UnpackResult::kEntryFailed, false},
                        // Data that ends before its declared size fails like changed data.
                        {L"short_deflated.zip", UnpackResult::kEntryFailed, true},
                        {L"short_stored.zip", UnpackResult::kEntryFailed, true},
                        // A zip64 end record declaring 2^60 entries sizes no allocation.
                        {L"hugecount.zip", UnpackResult::kNotAnArchive, true},
                        // 2^60 declared bytes exceed any free space: refused before writing.
                        {L"hugesize.zip", UnpackResult::kDiskFull, true}};
  for (const Case& c : cases) {
    std::atomic<bool> stop{false};
    const std::wstring dir = FreshDir(L"failing");
    EXPECT_EQ(
        UnpackPackage(OpenFixture(c.package), dir, nullptr, stop).result,
        c.result)
        << testing::PrintToString(std::wstring(c.package));
    if (c.writes_nothing) {
      EXPECT_TRUE(ListFiles(dir).empty()) << testing::PrintToString(std::wstring(c.package));
    }
  }
}

// One LZMA entry after a good one (packages.py, lzma_failures\): its stated size
// above or below its stream's, with and without the end marker; a flipped byte;
// properties that are not LZMA's. Each fails as damaged and leaves nothing.
TEST(UnpackTest, AnLzmaEntryThatDisagreesWithItsRecordsFailsAndLeavesNothing) {
  struct Case {
    const wchar_t* package;
    std::vector<DWORD> errors;  // what the decoder may see first
  };
  const std::vector<DWORD> damaged = {ERROR_INVALID_DATA, ERROR_CRC, ERROR_HANDLE_EOF};
  const Case cases[] = {
      // The end marker before the stated size.
      {L"size_marker_larger.zip", {ERROR_INVALID_DATA}},
      // The stated size reached with stream left: no end marker there.
      {L"size_marker_smaller.zip", {ERROR_INVALID_DATA}},
      // Without a marker a longer stated size decodes on into bytes the CRC refuses.
      {L"size_nomarker_larger.zip", damaged},
      {L"size_nomarker_smaller.zip", {ERROR_INVALID_DATA}},
      {L"flipped.zip", damaged},
      {L"properties.zip", {ERROR_INVALID_DATA}},
  };
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(std::wstring(c.package));
    const std::wstring dir = FreshDir(L"lzma-failing");
    std::atomic<bool> stop{false};
    const install::UnpackOutcome outcome = UnpackPackage(
        sys::HeldFile::OpenExisting(WorkDir() + L"packages\\lzma_failures\\" + c.package), dir,
        nullptr, stop);
    EXPECT_EQ(outcome.result, UnpackResult::kEntryFailed) << label;
    EXPECT_EQ(outcome.failure.name, L"b-lzma.bin") << label;
    EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), outcome.failure.error), c.errors.end())
        << label << " " << outcome.failure.error;
    EXPECT_TRUE(ListFiles(dir).empty()) << label;
  }
}

TEST(UnpackTest, RefusesAPackageWithAnEntryOfAnUnknownMethodBeforeWritingAnything) {
  const std::wstring dir = FreshDir(L"unknown-method");
  std::atomic<bool> stop{false};
  const install::UnpackOutcome outcome =
      UnpackPackage(OpenFixture(L"unknown_method.zip"), dir, nullptr, stop);
  EXPECT_EQ(outcome.result, UnpackResult::kEntryFailed);
  EXPECT_EQ(outcome.failure.name, L"b-packed.bin");
  EXPECT_EQ(outcome.failure.error, static_cast<unsigned long>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(ListFiles(dir).empty());
}

TEST(UnpackTest, RefusesAWholePackageWithANameWindowsCouldMisread) {
  const std::wstring refused = WorkDir() + L"packages\\refused\\";
  const std::vector<std::wstring> packages = ListFiles(refused);
  ASSERT_FALSE(packages.empty()) << "run through install_driver.py";
  for (const std::wstring& package : packages) {
    const std::wstring dir = FreshDir(L"refused");
    std::atomic<bool> stop{false};
    const install::UnpackOutcome outcome =
        UnpackPackage(sys::HeldFile::OpenExisting(refused + package), dir, nullptr, stop);
    EXPECT_EQ(outcome.result, UnpackResult::kEntryFailed) << testing::PrintToString(package);
    EXPECT_EQ(outcome.failure.error, static_cast<unsigned long>(ERROR_INVALID_NAME))
        << testing::PrintToString(package);
    EXPECT_TRUE(ListFiles(dir).empty()) << testing::PrintToString(package);
  }
}

TEST(UnpackTest, InstallsUnusualButPlainNamesInArchiveOrder) {
  const std::wstring dir = FreshDir(L"allowed");
  std::atomic<bool> stop{false};
  ASSERT_EQ(
      UnpackPackage(OpenFixture(L"allowed.zip"), dir, nullptr, stop)
          .result,
      UnpackResult::kDone);
  const std::pair<const wchar_t*, const char*> expected[] = {
      {L"console.txt", "console"},
      {L"com10.txt", "com10"},
      {L"nullsoft.dll", "nullsoft"},
      {L"a~b.txt", "tilde"},
      {L"My Apps\\read me.txt", "spaces"},
      {L"\u4e2d\u6587\u76ee\u5f55\\\u89c6\u9891.txt", "\xe8\xa7\x86\xe9\xa2\x91"},
      {L".hidden", "dot"},
      {L"readme.txt", "second"},  // one file for both spellings; the later entry wins
  };
  for (const auto& [name, data] : expected) {
    EXPECT_EQ(ReadFileBytes(dir + name), data) << testing::PrintToString(std::wstring(name));
  }
  EXPECT_EQ(ListFiles(dir).size(), std::size(expected));
}

// Names that climb out land inside; a bare "..", "/", "C:" or ".\" has
// nothing to write and is skipped, and the rest of the package installs.
TEST(UnpackTest, HostileNamesLandInsideAndNamesOfTheFolderItselfAreSkipped) {
  const std::wstring sandbox = FreshDir(L"hostile-unpack");
  const std::wstring install_dir = sandbox + L"inst\\";
  std::atomic<bool> stop{false};
  ASSERT_EQ(UnpackPackage(OpenFixture(L"hostile.zip"), install_dir, nullptr, stop).result,
            UnpackResult::kDone);
  std::vector<std::wstring> expected;
  for (const wchar_t* landing : kHostileLandings) {
    expected.push_back(std::wstring(L"inst\\") + landing);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFiles(sandbox), expected);
}

// What a planted link points at, as it was before the engine ran: every file
// with its bytes and every folder.
void Snapshot(const std::wstring& dir, const std::wstring& relative,
              std::vector<std::pair<std::wstring, std::string>>* found) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((dir + relative + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      found->emplace_back(relative + name + L"\\", "");
      Snapshot(dir, relative + name + L"\\", found);
    } else {
      found->emplace_back(relative + name, ReadFileBytes(dir + relative + name));
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

std::vector<std::pair<std::wstring, std::string>> Snapshot(const std::wstring& dir) {
  std::vector<std::pair<std::wstring, std::string>> found;
  Snapshot(dir, L"", &found);
  std::sort(found.begin(), found.end());
  return found;
}

// install_driver.py plants Unix symbolic links (Wine shows those to folders as
// reparse points, those to files as plain files) under links\, all pointing
// into links\outside.
TEST(UnpackTest, NeverWritesDeletesOrMovesThroughALink) {
  struct Case {
    const wchar_t* layout;  // the install folder is links\<layout>\ZelClipmorph
    const wchar_t* package;
    const wchar_t* failed_entry;
    DWORD error;  // 0: whatever the system says
  };
  constexpr DWORD kOutside = install::kErrorOutsideInstallFolder;
  const Case cases[] = {
      // bin is a link: the switch refuses before anything moves
      {L"top", L"nested_py.zip", L"bin\\", kOutside},
      // bin\tools is a link: "bin\" is fine, "bin\tools\" is refused
      {L"sub", L"nested_py.zip", L"bin\\tools\\", kOutside},
      // the install folder itself is a link
      {L"self", L"one.zip", L"", kOutside},
      // no folder is made below a link
      {L"top", L"under_link.zip", L"bin\\", kOutside},
      // a link where the staging folder goes
      {L"staging", L"one.zip", install::kStagingName, 0},
      // a staging folder left behind with links at staged names: neither they
      // nor what they lead to are deleted, so the folder stays and is not used
      {L"left", L"one.zip", install::kStagingName, 0},
  };
  const std::wstring links = WorkDir() + L"links\\";
  const std::wstring outside = links + L"outside\\";
  const auto before = Snapshot(outside);
  ASSERT_FALSE(before.empty()) << "run through install_driver.py";
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(std::wstring(c.layout) + L" " + c.package);
    const std::wstring install_dir = links + c.layout + L"\\ZelClipmorph\\";
    std::atomic<bool> stop{false};
    const install::UnpackOutcome outcome =
        UnpackPackage(OpenFixture(c.package), install_dir, nullptr, stop);
    EXPECT_EQ(outcome.result, UnpackResult::kEntryFailed) << label;
    EXPECT_EQ(outcome.failure.name, c.failed_entry) << label;
    EXPECT_FALSE(outcome.failure.switching) << label;
    if (c.error != 0) {
      EXPECT_EQ(outcome.failure.error, c.error) << label;
    }
    EXPECT_FALSE(Exists(install_dir + L"f0.txt")) << label;
    EXPECT_EQ(Snapshot(outside), before) << label;
  }
}

// A target that is a link to a file outside, a link to a missing name, or a
// file with a second name outside (a hard link): the new file takes its name,
// nothing is written through it.
TEST(UnpackTest, ReplacesALinkOrASecondNameInsteadOfWritingThroughIt) {
  const std::wstring links = WorkDir() + L"links\\";
  const std::wstring outside = links + L"outside\\";
  const auto before = Snapshot(outside);
  ASSERT_EQ(ReadFileBytes(links + L"hard\\ZelClipmorph\\f0.txt"), "the other name's bytes");
  for (const wchar_t* layout : {L"file", L"dangling", L"hard"}) {
    const std::wstring install_dir = links + layout + L"\\ZelClipmorph\\";
    std::atomic<bool> stop{false};
    EXPECT_EQ(UnpackPackage(OpenFixture(L"one.zip"), install_dir, nullptr, stop).result,
              UnpackResult::kDone)
        << testing::PrintToString(std::wstring(layout));
    EXPECT_EQ(ReadFileBytes(install_dir + L"f0.txt").substr(0, 7), "file 0\n")
        << testing::PrintToString(std::wstring(layout));
  }
  EXPECT_EQ(Snapshot(outside), before);
}

// After the first entry of sub\ is staged, the driver moves the staged folder
// aside and puts a link to a folder outside at its name, as another program of
// the user's could. The entries after it still go into the folder the unpack
// holds, never through the link, and the switch refuses the staged link: the
// install folder gets nothing, the place outside keeps what it had.
TEST(UnpackTest, AStagedFolderSwappedForALinkMidwayIsNotFollowed) {
  const std::wstring links = WorkDir() + L"links\\";
  const std::wstring outside = links + L"outside\\";
  const std::wstring install_dir = links + L"midway\\ZelClipmorph\\";
  const std::wstring staged = install_dir + install::kStagingName + L"\\";
  const auto before = Snapshot(outside);
  ASSERT_FALSE(before.empty()) << "run through install_driver.py";
  std::string swapped;
  const auto swap_once = [&](int) {
    if (swapped.empty()) swapped = HttpsGetText(EnvText("VX_PKG_BASE") + "/swap-staged/midway");
  };
  std::atomic<bool> stop{false};
  const install::UnpackOutcome outcome =
      UnpackPackage(OpenFixture(L"one_folder.zip"), install_dir, swap_once, stop);
  ASSERT_EQ(swapped, "swapped");
  EXPECT_EQ(outcome.result, UnpackResult::kEntryFailed);
  EXPECT_EQ(outcome.failure.error, install::kErrorOutsideInstallFolder);
  EXPECT_FALSE(outcome.failure.switching);
  EXPECT_EQ(Snapshot(outside), before);
  EXPECT_EQ(outcome.failure.name, L"sub\\");
  EXPECT_FALSE(Exists(install_dir + L"sub\\a0.txt"));
  // The staging folder is cleared but for the link, which is neither entered nor deleted.
  EXPECT_FALSE(Exists(staged + L"sub-moved"));
}

// install_driver.py mounts a 1 MB volume (when run as root). Its free bytes hold
// the package, its blocks do not: the write that finds it full names the cause,
// and the version installed before stays as it was.
TEST(UnpackTest, AVolumeThatFillsUpIsNamedAsTheCauseAndChangesNothing) {
  const std::wstring volume = EnvPath(L"VX_FULL_VOLUME");
  if (volume.empty()) GTEST_SKIP() << "no small volume mounted (needs root)";
  const std::wstring dir = volume + L"\\many\\";
  DeleteTree(dir);
  CreateDirectoryW(dir.c_str(), nullptr);
  std::atomic<bool> stop{false};
  ASSERT_EQ(UnpackPackage(OpenFixture(L"one.zip"), dir, nullptr, stop).result,
            UnpackResult::kDone);
  const auto installed = Snapshot(dir);
  const install::UnpackOutcome outcome =
      UnpackPackage(OpenFixture(L"many_small.zip"), dir, nullptr, stop);
  EXPECT_EQ(outcome.result, UnpackResult::kDiskFull);
  EXPECT_TRUE(outcome.failure.error == ERROR_DISK_FULL ||
              outcome.failure.error == ERROR_HANDLE_DISK_FULL)
      << outcome.failure.error;
  EXPECT_FALSE(outcome.failure.name.empty());
  EXPECT_EQ(Snapshot(dir), installed) << "the staged files were not all removed";
  DeleteTree(dir);
}

TEST(UnpackTest, ReplacesAReadOnlyFile) {
  const std::wstring install_dir = FreshDir(L"readonly");
  const std::wstring target = install_dir + L"f0.txt";
  WriteFileBytes(target, "old read-only contents");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  std::atomic<bool> stop{false};
  EXPECT_EQ(
      UnpackPackage(OpenFixture(L"one.zip"), install_dir, nullptr, stop)
          .result,
      UnpackResult::kDone);
  EXPECT_EQ(ReadFileBytes(target).substr(0, 7), "file 0\n");
  for (const std::wstring& name : ListFiles(install_dir)) {
    SetFileAttributesW((install_dir + name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A running program under a name the package replaces; it runs for `stay_ms`.
class RunningProgram {
 public:
  RunningProgram(const std::wstring& path, const wchar_t* stay_ms) {
    CopyFileW((EnvPath(L"VX_HARNESS_BIN") + L"\\record_launch.exe").c_str(), path.c_str(), FALSE);
    SetEnvironmentVariableW(L"VX_RECORD_LAUNCH_STAY_MS", stay_ms);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + path + L"\"";
    CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                   &process_);
    SetEnvironmentVariableW(L"VX_RECORD_LAUNCH_STAY_MS", nullptr);
    started_ = process_.hProcess != nullptr && WaitForFile(path + L".log", 10000);
  }
  ~RunningProgram() { End(); }
  void End() {
    if (!process_.hProcess) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = {};
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  bool started() const { return started_; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(UnpackTest, StopsBetweenEntriesAndLeavesNothingStaged) {
  const std::wstring dir = FreshDir(L"stop");
  std::atomic<bool> stop{false};
  std::vector<int> seen;
  const auto progress = [&](int percent) {
    seen.push_back(percent);
    if (seen.size() == 3) stop = true;
  };
  EXPECT_EQ(UnpackPackage(OpenFixture(L"ten.zip"), dir, progress, stop).result,
            UnpackResult::kStopped);
  EXPECT_EQ(seen, (std::vector<int>{50, 54, 59}));
  EXPECT_EQ(ListFiles(dir), std::vector<std::wstring>());
}

TEST(UnpackTest, MovesARunningProgramAsideInsideTheInstallFolderAndSchedulesItsDeletion) {
  const std::wstring install_dir = FreshDir(L"displace") + L"ZelClipmorph\\";
  CreateDirectoryW(install_dir.c_str(), nullptr);
  const std::wstring running = install_dir + L"Clipmorph.exe";
  const std::wstring old_program = EnvPath(L"VX_HARNESS_BIN") + L"\\record_launch.exe";
  RunningProgram program(running, L"60000");
  ASSERT_TRUE(program.started());
  HANDLE probe = CreateFileW(running.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(probe, INVALID_HANDLE_VALUE) << "the running program should be in use";
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);

  std::atomic<bool> stop{false};
  EXPECT_EQ(UnpackPackage(OpenFixture(L"product.zip"), install_dir, nullptr, stop).result,
            UnpackResult::kDone);

  const std::string marker("\0package-version-2", 18);
  const std::string installed = ReadFileBytes(running);
  ASSERT_GT(installed.size(), marker.size());
  EXPECT_EQ(installed.substr(installed.size() - marker.size()), marker);

  // "<random 1.xxxxxx><number>.del" beside it, never moved out by path.
  std::vector<std::wstring> moved;
  for (const std::wstring& name : ListFiles(install_dir)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == L".del") moved.push_back(name);
  }
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].substr(0, 2), L"1.");
  EXPECT_GE(moved[0].size(), 13u);
  EXPECT_EQ(ReadFileBytes(install_dir + moved[0]), ReadFileBytes(old_program));
  bool scheduled = false;
  for (const std::wstring& path : PendingDeletions()) {
    scheduled = scheduled || EqualsNoCase(path, L"\\??\\" + install_dir + moved[0]);
  }
  EXPECT_TRUE(scheduled) << "no restart-time deletion of the displaced program";

  // The next run deletes it once it no longer runs, restart or not.
  install::RecoverInstallFolder(install_dir);
  EXPECT_TRUE(Exists(install_dir + moved[0])) << "deleted while it runs";
  program.End();
  install::RecoverInstallFolder(install_dir);
  EXPECT_FALSE(Exists(install_dir + moved[0]));
}

// v1.zip and v2.zip (packages.py): files whose size tells their version.
class UpgradeTest : public testing::Test {
 protected:
  // Each file and folder with its size and a digest of its bytes (short enough to print).
  using Tree = std::vector<std::string>;

  static Tree Snapshot(const std::wstring& dir) {
    Tree tree;
    for (const auto& [name, bytes] : ::Snapshot(dir)) {
      tree.push_back(sys::WideToUtf8(name) + " " + std::to_string(bytes.size()) + " " +
                     std::to_string(std::hash<std::string>()(bytes) % 100000));
    }
    return tree;
  }

  static UnpackResult Unpack(const wchar_t* package, const std::wstring& dir,
                             const std::function<void(int)>& progress = nullptr) {
    std::atomic<bool> stop{false};
    return UnpackPackage(OpenFixture(package), dir, progress, stop).result;
  }

  // A folder with version 1 installed, and its contents.
  static std::wstring InstallV1(const wchar_t* name, Tree* v1) {
    const std::wstring dir = FreshDir(name);
    EXPECT_EQ(Unpack(L"v1.zip", dir), UnpackResult::kDone);
    *v1 = Snapshot(dir);
    return dir;
  }

  static Tree V2() {
    const std::wstring dir = FreshDir(L"upgrade-v2");
    EXPECT_EQ(Unpack(L"v2.zip", dir), UnpackResult::kDone);
    return Snapshot(dir);
  }
};

TEST_F(UpgradeTest, InstallsTheNewVersionWholeOverTheOld) {
  Tree v1;
  const std::wstring dir = InstallV1(L"upgrade", &v1);
  ASSERT_EQ(v1.size(), 14u);  // two folders and twelve files
  ASSERT_EQ(Unpack(L"v2.zip", dir), UnpackResult::kDone);
  EXPECT_EQ(Snapshot(dir), V2());
}

TEST_F(UpgradeTest, AStopOrADamagedEntryBeforeTheSwitchLeavesTheOldVersionAsItWas) {
  struct Case {
    const wchar_t* package;
    int stop_after;  // entries staged when the stop comes; -1: none
    UnpackResult result;
  };
  const Case cases[] = {{L"v2.zip", 1, UnpackResult::kStopped},
                        {L"v2.zip", 12, UnpackResult::kStopped},
                        {L"v2_damaged.zip", -1, UnpackResult::kEntryFailed},
                        {L"v2_lzma_damaged.zip", -1, UnpackResult::kEntryFailed}};
  for (const Case& c : cases) {
    Tree v1;
    const std::wstring dir = InstallV1(L"upgrade-stopped", &v1);
    std::atomic<bool> stop{false};
    int staged = 0;
    const auto progress = [&](int) {
      if (++staged == c.stop_after) stop = true;
    };
    EXPECT_EQ(UnpackPackage(OpenFixture(c.package), dir, progress, stop).result, c.result)
        << c.stop_after;
    EXPECT_EQ(Snapshot(dir), v1) << c.stop_after;
  }
}

// A folder of the earlier version trades places with its staged one whole: what
// the new version does not carry (a file, a folder) stays where it was, a second
// name of a replaced file keeps its bytes, and nothing of the trade is left.
TEST_F(UpgradeTest, FilesTheNewVersionDoesNotCarryStayInTheirFolders) {
  Tree v1;
  const std::wstring dir = InstallV1(L"upgrade-kept", &v1);
  WriteFileBytes(dir + L"sub\\deep\\kept.txt", "kept");
  sys::CreateDirTree(dir + L"sub\\plugins\\");
  WriteFileBytes(dir + L"sub\\plugins\\p.txt", "plugin");
  ASSERT_TRUE(CreateHardLinkW((dir + L"other-name.bin").c_str(),
                              (dir + L"sub\\deep\\f01.bin").c_str(), nullptr));
  const std::string linked = ReadFileBytes(dir + L"other-name.bin");
  ASSERT_EQ(Unpack(L"v2.zip", dir), UnpackResult::kDone);
  const std::wstring v2_dir = FreshDir(L"upgrade-kept-expected");
  ASSERT_EQ(Unpack(L"v2.zip", v2_dir), UnpackResult::kDone);
  WriteFileBytes(v2_dir + L"sub\\deep\\kept.txt", "kept");
  sys::CreateDirTree(v2_dir + L"sub\\plugins\\");
  WriteFileBytes(v2_dir + L"sub\\plugins\\p.txt", "plugin");
  WriteFileBytes(v2_dir + L"other-name.bin", linked);
  EXPECT_EQ(Snapshot(dir), Snapshot(v2_dir));
}

// Another program of the user's puts something into the staging folder just
// after it is made (the test build pauses there): a file at a name the package
// carries, a file it does not carry, a folder it needs. Nothing is written
// into them or moved: the unpack fails before the switch, the old version whole.
TEST_F(UpgradeTest, WhatAnotherProgramPutsIntoTheStagingFolderIsNeverAdopted) {
  struct Case {
    const wchar_t* planted;
    bool folder;
  };
  const Case cases[] = {{L"f00.bin", false}, {L"planted.dll", false}, {L"sub", true}};
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(std::wstring(c.planted));
    Tree v1;
    const std::wstring dir = InstallV1(L"upgrade-planted", &v1);
    const std::wstring planted = dir + install::kStagingName + L"\\" + c.planted;
    SetEnvironmentVariableW(L"VX_TEST_STAGING_PAUSE_MS", L"500");
    bool planted_in_time = false;
    std::thread other_program([&] {
      for (int waited = 0; waited < 5000 && !Exists(dir + install::kStagingName); ++waited) {
        Sleep(1);
      }
      if (c.folder) {
        CreateDirectoryW(planted.c_str(), nullptr);
      } else {
        WriteFileBytes(planted, "planted");
      }
      planted_in_time = Exists(planted);
    });
    std::atomic<bool> stop{false};
    const install::UnpackOutcome outcome =
        UnpackPackage(OpenFixture(L"v2.zip"), dir, nullptr, stop);
    other_program.join();
    SetEnvironmentVariableW(L"VX_TEST_STAGING_PAUSE_MS", nullptr);
    ASSERT_TRUE(planted_in_time) << label;
    EXPECT_EQ(outcome.result, UnpackResult::kEntryFailed) << label;
    EXPECT_EQ(outcome.failure.error, static_cast<unsigned long>(ERROR_ALREADY_EXISTS)) << label;
    EXPECT_FALSE(outcome.failure.switching) << label;
    EXPECT_EQ(Snapshot(dir), v1) << label;
  }
}

// The identity a run records for a folder (switch_record.h).
install::FileIdentity IdentityOfFolder(const std::wstring& path) {
  HANDLE folder = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const install::FileIdentity identity = install::IdentityOf(folder);
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  return identity;
}

// What a killed run leaves, built by hand: version 1 with a staging folder of
// version 2 (killed while unpacking), or with half of version 2 moved in, the
// rest still staged, the journal and the record only an elevated run writes
// (killed inside the switch). The same journal and staging folder without the
// record are what any program of the user's can plant: nothing of them is
// switched, and the next install holds the package's files only.
TEST_F(UpgradeTest, TheNextRunFinishesAnInterruptedSwitchOrDropsAStoppedUnpack) {
  const std::wstring v2_dir = FreshDir(L"upgrade-v2-files");
  ASSERT_EQ(Unpack(L"v2.zip", v2_dir), UnpackResult::kDone);
  const Tree v2 = Snapshot(v2_dir);
  enum Left { kStoppedUnpack, kKilledSwitch, kPlanted };
  for (const Left left : {kStoppedUnpack, kKilledSwitch, kPlanted}) {
    Tree v1;
    const std::wstring dir = InstallV1(L"upgrade-killed", &v1);
    const std::wstring staging = dir + install::kStagingName + L"\\";
    const std::vector<std::wstring> files = ListFiles(v2_dir);
    ASSERT_EQ(files.size(), 13u);
    for (size_t i = 0; i < files.size(); ++i) {
      const bool moved = left == kKilledSwitch && i % 2 == 0;
      const std::wstring target = (moved ? dir : staging) + files[i];
      sys::CreateDirTree(target.substr(0, target.rfind(L'\\') + 1));
      ASSERT_TRUE(CopyFileW((v2_dir + files[i]).c_str(), target.c_str(), FALSE));
    }
    if (left != kStoppedUnpack) WriteFileBytes(dir + install::kJournalName, "switch");
    if (left == kKilledSwitch) {
      const install::SwitchRecord record{true, IdentityOfFolder(staging), {}};
      ASSERT_EQ(install::RecordSwitch(IdentityOfFolder(dir), record), 0u);
    }
    if (left == kPlanted) {
      WriteFileBytes(staging + L"f00.bin", "planted over a package file");
      WriteFileBytes(staging + L"planted.dll", "planted beside them");
    }
    for (int run = 0; run < 2; ++run) {  // the second finds nothing to do
      install::RecoverInstallFolder(dir);
      EXPECT_EQ(Snapshot(dir), left == kKilledSwitch ? v2 : v1) << left << " " << run;
    }
    if (left == kPlanted) {
      ASSERT_EQ(Unpack(L"v2.zip", dir), UnpackResult::kDone);
      EXPECT_EQ(Snapshot(dir), v2);
    }
  }
  // Killed inside a trade: the earlier folder is in the replaced folder, the
  // staged one not yet in its place.
  Tree v1;
  const std::wstring dir = InstallV1(L"upgrade-killed-trade", &v1);
  for (const std::wstring& file : ListFiles(v2_dir)) {
    const std::wstring target = dir + install::kStagingName + L"\\" + file;
    sys::CreateDirTree(target.substr(0, target.rfind(L'\\') + 1));
    ASSERT_TRUE(CopyFileW((v2_dir + file).c_str(), target.c_str(), FALSE));
  }
  const std::wstring replaced = dir + install::kReplacedName + L"\\";
  sys::CreateDirTree(replaced);
  ASSERT_TRUE(MoveFileW((dir + L"sub").c_str(), (replaced + L"0").c_str()));
  WriteFileBytes(dir + install::kJournalName, "switch");
  ASSERT_EQ(install::RecordSwitch(IdentityOfFolder(dir),
                                  {true, IdentityOfFolder(dir + install::kStagingName),
                                   IdentityOfFolder(replaced)}),
            0u);
  install::RecoverInstallFolder(dir);
  EXPECT_EQ(Snapshot(dir), v2);
}

// A second name of a read-only, hidden file outside the install folder (a hard
// link), planted in a leftover staging folder and in a replaced folder: both
// go, and the file outside keeps its bytes and its attributes. Deleting such a
// name would clear them, so it is set aside under a ".del" name, which each
// later run tries again and deletes once the file outside is no longer read-only.
TEST_F(UpgradeTest, HardLinksInLeftoversKeepTheAttributesOfTheirOtherName) {
  Tree v1;
  const std::wstring dir = InstallV1(L"upgrade-hard-links", &v1);
  const std::wstring outside = FreshDir(L"upgrade-hard-links-outside") + L"system.dat";
  WriteFileBytes(outside, "the other name's bytes");
  constexpr DWORD kAttributes =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(outside.c_str(), kAttributes));
  for (const wchar_t* folder : {install::kStagingName, install::kReplacedName}) {
    const std::wstring leftover = dir + folder + L"\\sub\\";
    sys::CreateDirTree(leftover);
    ASSERT_TRUE(CreateHardLinkW((leftover + L"f01.bin").c_str(), outside.c_str(), nullptr));
  }
  const auto set_aside = [&dir] {
    std::vector<std::wstring> names;
    for (const std::wstring& name : ListFiles(dir)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == L".del") names.push_back(name);
    }
    return names;
  };
  for (int run = 0; run < 2; ++run) {
    install::RecoverInstallFolder(dir);
    EXPECT_EQ(GetFileAttributesW(outside.c_str()), kAttributes) << run;
    EXPECT_EQ(ReadFileBytes(outside), "the other name's bytes") << run;
    EXPECT_FALSE(Exists(dir + install::kStagingName)) << run;
    EXPECT_FALSE(Exists(dir + install::kReplacedName)) << run;
    EXPECT_EQ(set_aside().size(), 2u) << run;
  }
  ASSERT_TRUE(SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL));
  install::RecoverInstallFolder(dir);
  EXPECT_EQ(set_aside(), std::vector<std::wstring>());
  EXPECT_EQ(Snapshot(dir), v1);
  EXPECT_EQ(ReadFileBytes(outside), "the other name's bytes");
}

}  // namespace
