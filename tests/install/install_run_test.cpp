#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
// after windows.h
#include <sddl.h>

#include "build_settings.h"
#include "install_worker.h"
#include "profile/product_profile.h"
#include "proxy_settings.h"
#include "sys/folders.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "test_support.h"

namespace {

using install::InstallResult;
using namespace install_test;

// Everything the engine showed, in order.
struct Seen {
  std::vector<double> download;
  std::vector<int> progress;
  std::vector<InstallResult> done;
  size_t reports_at_done = 0;
};

std::string UninstallKey() { return std::string(product::kUninstallRoot) + "ZelClipmorph"; }

bool UninstallEntryExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, UninstallKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The package folders the installer made in the temporary folder (full paths,
// with a trailing backslash); none once a run is over.
std::vector<std::wstring> PackageFolders() {
  const std::wstring temp = sys::GetTempDir();
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW((temp + L"ZelClipmorph-*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    // The real installer's support log shares the prefix.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      found.push_back(temp + data.cFileName + L"\\");
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

int RequestCount(const char* name) {
  return std::atoi(HttpsGetText(EnvText("VX_PKG_ADMIN") + "/count/" + name).c_str());
}

// Every line of the support log after its time stamp.
std::vector<std::string> LogBodies(const std::wstring& path) {
  std::vector<std::string> bodies;
  const std::string text = ReadFileBytes(path);
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    bodies.push_back(text.substr(at + 24, end - at - 24));
  }
  return bodies;
}

// Writes into `path` until its volume has no byte left.
void FillVolume(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const std::string block(4096, 'x');
  DWORD written = 0;
  for (DWORD size : {4096, 1}) {
    while (WriteFile(file, block.data(), size, &written, nullptr) && written == size) {
    }
  }
  CloseHandle(file);
}

class InstallRunTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetReports();
    RegDeleteTreeA(HKEY_CURRENT_USER, UninstallKey().c_str());
    DeleteFileW(desktop_link_.c_str());
    log_path_ = FreshDir(L"support_log") + L"ZelClipmorph-setup.log";
    ASSERT_TRUE(sys::OpenSupportLog(log_path_));
  }

  // Whatever a run did, its log holds nothing a user must not send on.
  void TearDown() override {
    sys::CloseSupportLog();
    const std::string log = ReadFileBytes(log_path_);
    if (!IsSkipped()) {
      EXPECT_NE(log.find("outcome: "), std::string::npos) << log;
    }
    const std::string never[] = {build_settings::kReportSignText, "0123456789abcdef0123456789abcdef",
                                 "/api/count/flow?", "package-version-2"};
    for (const std::string& text : never) EXPECT_EQ(log.find(text), std::string::npos) << text;
    if (build_settings::kPackagePublicKey[0] != '\0') {
      EXPECT_EQ(log.find(std::string(build_settings::kPackagePublicKey).substr(0, 16)),
                std::string::npos);
    }
  }

  // The log lines (after their time stamp) that hold `text`.
  std::vector<std::string> LogLines(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& body : LogBodies(log_path_)) {
      if (body.find(text) != std::string::npos) found.push_back(body);
    }
    return found;
  }

  install::InstallContext Context(const char* package) {
    install::InstallContext context;
    context.install_dir = FreshDir(sys::Utf8ToWide(package)) + L"ZelClipmorph\\";
    sys::CreateDirTree(context.install_dir);
    context.os_bits = 64;
    context.report = {
        "Clipmorph_Web01_778", "1.0.3.27", "clipmorph", "web01", "1.0.3.27", "win7", "778"};
    context.machine_id = "0123456789abcdef0123456789abcdef";
    context.package_url = EnvText("VX_PKG_BASE") + "/seq/" + package;
    return context;
  }

  // The sink records what it is told; `on_progress` may ask the run to stop.
  install::InstallSink Sink(std::function<void(double)> on_download = nullptr,
                            std::function<void(int)> on_progress = nullptr) {
    install::InstallSink sink;
    sink.download_progress = [this, on_download](double percent) {
      seen_.download.push_back(percent);
      if (on_download) on_download(percent);
    };
    sink.progress = [this, on_progress](int percent) {
      seen_.progress.push_back(percent);
      if (on_progress) on_progress(percent);
    };
    sink.done = [this](InstallResult result) {
      seen_.done.push_back(result);
      seen_.reports_at_done = Reports().size();
    };
    return sink;
  }

  // A program already in the install folder under the product's name records
  // any start of the product.
  static std::wstring PlaceRecorder(const std::wstring& install_dir) {
    CopyFileW((EnvPath(L"VX_HARNESS_BIN") + L"\\record_launch.exe").c_str(),
              (install_dir + L"Clipmorph.exe").c_str(), FALSE);
    return install_dir + L"Clipmorph.exe.log";
  }

  // After a failure or a stop: nothing of a finished installation is there.
  void ExpectNothingRegistered(const install::InstallContext& context,
                               const std::wstring& launch_log) {
    EXPECT_FALSE(UninstallEntryExists());
    EXPECT_FALSE(Exists(context.install_dir + L"main.ini"));
    EXPECT_FALSE(Exists(desktop_link_));
    Sleep(500);
    EXPECT_FALSE(Exists(launch_log)) << "the product was started";
  }

  Seen seen_;
  std::wstring log_path_;
  const std::wstring desktop_link_ = sys::GetDesktopDir() + L"\\Vexaro.lnk";
};

TEST_F(InstallRunTest, InstallsRegistersStartsTheProductAndReportsSuccess) {
  ShellStandIn shell;
  ASSERT_TRUE(shell.running());
  const install::InstallContext context = Context("ok");
  auto signals = std::make_shared<install::InstallSignals>();

  EXPECT_EQ(install::RunInstall(context, Sink(), signals), InstallResult::kSucceeded);

  ASSERT_FALSE(seen_.download.empty());
  for (double percent : seen_.download) {
    EXPECT_GE(percent, 2.0);
    EXPECT_LE(percent, 50.0);
  }
  EXPECT_EQ(seen_.download.back(), 50.0);
  // Six entries, then the two closing values.
  EXPECT_EQ(seen_.progress, (std::vector<int>{50, 57, 65, 72, 80, 87, 96, 97}));
  EXPECT_EQ(seen_.done, std::vector<InstallResult>{InstallResult::kSucceeded});
  EXPECT_EQ(seen_.reports_at_done, 0u) << "the finish page comes before the report";
  EXPECT_TRUE(signals->finished);
  EXPECT_EQ(RequestCount("ok"), 1);

  const std::vector<StatsEvent> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].sign_ok);
  EXPECT_TRUE(reports[0].Has("node", "succeed"));
  EXPECT_TRUE(reports[0].Has("fathernode", "install"));
  EXPECT_TRUE(reports[0].Has("appid", "clipmorph"));
  EXPECT_TRUE(reports[0].Has("pos", "web01"));
  EXPECT_TRUE(reports[0].Has("mac", context.machine_id));

  EXPECT_EQ(PackageFolders(), std::vector<std::wstring>());
  EXPECT_EQ(ReadFileBytes(context.install_dir + L"bin\\data.txt").size(), 4000u);
  EXPECT_TRUE(UninstallEntryExists());
  EXPECT_TRUE(Exists(context.install_dir + L"main.ini"));
  EXPECT_TRUE(Exists(desktop_link_));

  const std::wstring launch_log = context.install_dir + L"Clipmorph.exe.log";
  ASSERT_TRUE(WaitForFile(launch_log, 10000));
  Sleep(200);
  const std::string log = ReadFileBytes(launch_log);
  const std::string dir = sys::WideToUtf8(context.install_dir);
  EXPECT_NE(log.find("cmdline=\"" + dir + "Clipmorph.exe\"\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("cwd=" + dir.substr(0, dir.size() - 1)), std::string::npos) << log;

  // The support log tells the run step by step, each step with its result.
  const std::vector<std::string> steps = {
      "install: folder " + dir + ", 64-bit",
      "download attempt 1, system DNS",
      "download " + context.package_url + " (dns system, proxy direct): HTTP 200, ",
      "package check: accepted",
      "unpack: 6 entries",
      "uninstall entry: written",
      "main.ini: written",
      "shortcut " + sys::WideToUtf8(desktop_link_) + ": created",
      "product start: started",
      "outcome: succeeded",
      "report succeed: HTTP 200"};
  const std::vector<std::string> bodies = LogBodies(log_path_);
  auto at = bodies.begin();
  for (const std::string& step : steps) {
    at = std::find_if(at, bodies.end(),
                      [&step](const std::string& body) { return body.rfind(step, 0) == 0; });
    ASSERT_NE(at, bodies.end()) << "missing or out of order: " << step << "\n"
                                << ReadFileBytes(log_path_);
  }
  EXPECT_TRUE(LogLines("failed").empty()) << ReadFileBytes(log_path_);
}

// Another program tries to put its own package in place of the download while
// it is written and while it is unpacked: delete it, replace it, rename it away,
// write into it. None of it may succeed, and only the real package is unpacked.
TEST_F(InstallRunTest, APackageSwappedOnDiskNeverReachesTheInstallFolder) {
  const install::InstallContext context = Context("ok");
  const std::wstring impostor = FreshDir(L"impostor") + L"ten.zip";
  ASSERT_TRUE(CopyFileW(Fixture(L"ten.zip").c_str(), impostor.c_str(), FALSE));
  std::vector<std::string> swapped;
  std::wstring package_path;
  const auto try_swap = [&](const char* when) {
    const std::vector<std::wstring> folders = PackageFolders();
    ASSERT_EQ(folders.size(), 1u) << when;
    package_path = folders[0] + L"ZelClipmorph.zip";
    if (DeleteFileW(package_path.c_str())) swapped.push_back(std::string(when) + ": deleted");
    if (MoveFileExW(impostor.c_str(), package_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      swapped.push_back(std::string(when) + ": replaced");
    }
    if (MoveFileW(package_path.c_str(), (package_path + L".away").c_str())) {
      swapped.push_back(std::string(when) + ": renamed");
    }
    HANDLE writer = CreateFileW(package_path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
      swapped.push_back(std::string(when) + ": opened for writing");
      CloseHandle(writer);
    }
    // Reading it stays possible (a virus scanner may look).
    HANDLE reader = CreateFileW(package_path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (reader == INVALID_HANDLE_VALUE) swapped.push_back(std::string(when) + ": not readable");
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  };
  bool download_tried = false;
  const auto on_download = [&](double percent) {
    if (percent >= 50.0 && !download_tried) {
      download_tried = true;
      try_swap("download");
    }
  };
  const auto on_progress = [&](int percent) {
    if (percent == 50) try_swap("unpack");
  };

  EXPECT_EQ(install::RunInstall(context, Sink(on_download, on_progress), nullptr),
            InstallResult::kSucceeded);
  EXPECT_TRUE(download_tried);
  EXPECT_EQ(swapped, std::vector<std::string>());
  EXPECT_EQ(ReadFileBytes(context.install_dir + L"bin\\data.txt").size(), 4000u);
  EXPECT_FALSE(Exists(context.install_dir + L"f0.txt")) << "the impostor was unpacked";
  EXPECT_EQ(PackageFolders(), std::vector<std::wstring>());
  DeleteFileW((package_path + L".away").c_str());
}

// The user's temporary folder is a link (install_driver.py plants a Unix symbolic
// link, a reparse point to Wine) to a folder with files at the names the package
// and its signature used to have. Nothing there is touched, and nothing stays.
TEST_F(InstallRunTest, ATemporaryFolderThatIsALinkLosesNothing) {
  const std::wstring links = WorkDir() + L"links\\";
  const std::wstring target = links + L"temp-target\\";
  const std::vector<std::wstring> canaries = {L"ZelClipmorph.zip", L"ZelClipmorph.zip.sig"};
  ASSERT_EQ(ListFiles(target), canaries) << "run through install_driver.py";
  const install::InstallContext context = Context("templink");
  const std::wstring temp = links + L"temp\\";
  ASSERT_NE(GetFileAttributesW((links + L"temp").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  wchar_t saved[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  ASSERT_EQ(sys::GetTempDir(), temp);
  const InstallResult result = install::RunInstall(context, Sink(), nullptr);
  const std::vector<std::wstring> left = PackageFolders();
  SetEnvironmentVariableW(L"TMP", saved[0] ? saved : nullptr);

  EXPECT_EQ(result, InstallResult::kSucceeded);
  EXPECT_EQ(ReadFileBytes(context.install_dir + L"bin\\data.txt").size(), 4000u);
  EXPECT_EQ(ListFiles(target), canaries);
  for (const std::wstring& name : canaries) EXPECT_EQ(ReadFileBytes(target + name), "canary");
  EXPECT_EQ(left, std::vector<std::wstring>());
}

// The user's temporary folder is a link that another program re-points in the
// middle of the download (install_driver.py's server does it after half the
// body) to a folder where a folder of the package folder's name waits with files
// at the package's and the signature's names. The run goes on in the folder it
// made and holds: nothing over there is created, replaced or deleted.
TEST_F(InstallRunTest, ATemporaryFolderRepointedDuringTheDownloadIsNotFollowed) {
  const std::wstring links = WorkDir() + L"links\\";
  const std::wstring temp = links + L"swap-temp\\";
  ASSERT_NE(GetFileAttributesW((links + L"swap-temp").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "run through install_driver.py";
  const install::InstallContext context = Context("swaptemp");
  wchar_t saved[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  const InstallResult result = install::RunInstall(context, Sink(), nullptr);
  SetEnvironmentVariableW(L"TMP", saved[0] ? saved : nullptr);

  EXPECT_EQ(result, InstallResult::kSucceeded);
  EXPECT_EQ(ReadFileBytes(context.install_dir + L"bin\\data.txt").size(), 4000u);
  const std::vector<std::wstring> planted = ListFiles(links + L"swap-b\\");
  ASSERT_EQ(planted.size(), 2u) << "the server did not re-point the folder";
  for (const std::wstring& name : planted) {
    EXPECT_EQ(ReadFileBytes(links + L"swap-b\\" + name), "canary") << sys::WideToUtf8(name);
  }
  EXPECT_EQ(ListFiles(links + L"swap-a\\"), std::vector<std::wstring>());
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW((links + L"swap-a\\ZelClipmorph-*").c_str(), &data);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "the package folder stayed";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// A run that was killed left its package folder (made as the installer makes
// them: owned by the administrators, open to no one else) with a file in it; the
// next run removes it. A folder of the same name pattern that anyone could have
// made stays, with what is in it.
TEST_F(InstallRunTest, TheNextRunRemovesAKilledRunsPackageFolderOnly) {
  const std::wstring temp = sys::GetTempDir();
  const std::wstring killed = temp + L"ZelClipmorph-0123456789abcdef\\";
  const std::wstring foreign = temp + L"ZelClipmorph-fedcba9876543210\\";
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &security, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), security, FALSE};
  const bool made = CreateDirectoryW(killed.c_str(), &attributes) != FALSE;
  LocalFree(security);
  ASSERT_TRUE(made);
  WriteFileBytes(killed + L"ZelClipmorph.zip", "an old package");
  ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
  WriteFileBytes(foreign + L"keep.txt", "keep");

  const install::InstallContext context = Context("ok");
  EXPECT_EQ(install::RunInstall(context, Sink(), nullptr), InstallResult::kSucceeded);
  EXPECT_FALSE(Exists(killed));
  EXPECT_EQ(ReadFileBytes(foreign + L"keep.txt"), "keep");
  EXPECT_EQ(LogLines("removed 1 package folders of earlier runs").size(), 1u)
      << ReadFileBytes(log_path_);
  DeleteTree(foreign);
}

TEST_F(InstallRunTest, AnArchiveWithoutEntriesGoesStraightToTheClosingSteps) {
  const install::InstallContext context = Context("empty");
  EXPECT_EQ(install::RunInstall(context, Sink(), nullptr), InstallResult::kSucceeded);
  EXPECT_EQ(seen_.progress, (std::vector<int>{96, 97}));
  EXPECT_EQ(seen_.done, std::vector<InstallResult>{InstallResult::kSucceeded});
}

struct DownloadCase {
  const char* package;  // the driver's scripted answers for this name
  int requests;         // -1: nothing listens, nothing to count
  InstallResult result;
  const char* logged;   // a support log line that tells why ...
  int logged_times;     // ... and how often it appears
  bool signed_build = false;  // meaningful only when the build checks signatures
  int attempts = 0;           // 0: one attempt per package request
};

class DownloadJudgementTest : public InstallRunTest,
                              public testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadJudgementTest, RetriesThroughTheListAndJudgesTheFile) {
  const DownloadCase& c = GetParam();
  if (c.signed_build && build_settings::kPackagePublicKey[0] == '\0') {
    GTEST_SKIP() << "this build checks no package signatures";
  }
  install::InstallContext context = Context(c.package);
  if (c.requests < 0) {
    context.package_url = "https://127.0.0.1:" + EnvText("VX_CLOSED_PORT") + "/package.zip";
  }
  auto signals = std::make_shared<install::InstallSignals>();
  EXPECT_EQ(install::RunInstall(context, Sink(), signals), c.result);
  if (c.requests >= 0) {
    EXPECT_EQ(RequestCount(c.package), c.requests);
  }
  EXPECT_EQ(seen_.done, std::vector<InstallResult>{c.result});

  const std::vector<StatsEvent> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const bool succeeded = c.result == InstallResult::kSucceeded;
  EXPECT_TRUE(reports[0].Has("node", succeeded ? "succeed" : "error"));
  EXPECT_TRUE(reports[0].Has("fathernode", "install"));
  EXPECT_EQ(signals->finished, succeeded);
  EXPECT_EQ(UninstallEntryExists(), succeeded);
  if (!succeeded) {
    EXPECT_TRUE(seen_.progress.empty()) << "a failed package was unpacked";
    EXPECT_EQ(PackageFolders(), std::vector<std::wstring>()) << "something stayed behind";
    EXPECT_FALSE(Exists(context.install_dir + L"Clipmorph.exe"));
  }

  // The support log has each attempt with the DNS entry it used, and the reason.
  const std::vector<std::string> attempts = LogLines("download attempt ");
  const int attempt_count = c.attempts > 0 ? c.attempts : c.requests < 0 ? 10 : c.requests;
  ASSERT_EQ(attempts.size(), static_cast<size_t>(attempt_count));
  for (size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i], i == 0 ? std::string("download attempt 1, system DNS")
                                  : sys::FormatA("download attempt %d, DNS list entry %d: %s",
                                                 static_cast<int>(i + 1), static_cast<int>(i),
                                                 build_settings::kDnsRetryList[i - 1]));
  }
  EXPECT_EQ(LogLines(c.logged).size(), static_cast<size_t>(c.logged_times))
      << ReadFileBytes(log_path_);
  EXPECT_EQ(LogLines(succeeded ? "outcome: succeeded" : "outcome: failed, download").size(), 1u);
  EXPECT_EQ(LogLines(succeeded ? "report succeed: HTTP 200" : "report error: HTTP 200").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, DownloadJudgementTest,
    testing::Values(
        // A first attempt of exactly 512 bytes is enough.
        DownloadCase{"first512", 1, InstallResult::kSucceeded, "package check: accepted", 1},
        // 512 bytes never stop the retries, but the final judgement takes them.
        DownloadCase{"retry512", 10, InstallResult::kSucceeded, "package check: accepted", 9},
        // The retries stop at the first file larger than 512 bytes.
        DownloadCase{"retrystop", 3, InstallResult::kSucceeded, "): HTTP 404, ", 1},
        DownloadCase{"always404", 10, InstallResult::kDownloadFailed, "): HTTP 404, ", 10},
        DownloadCase{"small", 10, InstallResult::kDownloadFailed, "package too small: 100", 9},
        DownloadCase{"down", -1, InstallResult::kDownloadFailed, "): HTTP 0, ", 10},
        // A package that is no archive, or whose signature is wrong or missing, is a
        // failed attempt: deleted, never unpacked, retried through the list.
        DownloadCase{"notzip", 10, InstallResult::kDownloadFailed, "not a zip archive", 10},
        DownloadCase{"badsig", 10, InstallResult::kDownloadFailed, "signature wrong", 10, true},
        // A package that arrived whole stays while only its signature is fetched again.
        DownloadCase{"nosig", 1, InstallResult::kDownloadFailed, "signature missing", 10, true, 10},
        DownloadCase{"sigonce", 1, InstallResult::kSucceeded, "signature missing", 1, true, 2},
        DownloadCase{"badsigonce", 2, InstallResult::kSucceeded, "signature wrong", 1, true}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return info.param.package; });

// The first transfer breaks at half the package; the retry asks for the rest only.
TEST_F(InstallRunTest, ARetryContinuesABrokenTransferAndInstallsExactFiles) {
  const install::InstallContext context = Context("resume");
  EXPECT_EQ(install::RunInstall(context, Sink(), nullptr), InstallResult::kSucceeded);
  EXPECT_EQ(RequestCount("resume"), 2);
  // "<body bytes sent in all>\t<Range of each request>"
  const std::string sent = HttpsGetText(EnvText("VX_PKG_ADMIN") + "/sent/resume");
  const long long bytes = std::atoll(sent.c_str());
  const std::string ranges = sent.substr(sent.find('\t') + 1);
  const long long package = std::atoll(EnvText("VX_PRODUCT_SIZE").c_str());
  std::printf("resumed transfer: %lld body bytes sent for a package of %lld (%.3fx), ranges %s\n",
              bytes, package, static_cast<double>(bytes) / package, ranges.c_str());
  EXPECT_EQ(ranges, "-,bytes=" + std::to_string(package / 2) + "-");
  EXPECT_LT(bytes, package * 11 / 10);
  std::string data;
  for (int i = 0; i < 1000; ++i) data += "data";
  EXPECT_EQ(ReadFileBytes(context.install_dir + L"bin\\data.txt"), data);
  static const char kMarker[] = "\0package-version-2";  // the driver's PRODUCT_MARKER
  const std::string program = ReadFileBytes(EnvPath(L"VX_HARNESS_BIN") + L"\\record_launch.exe");
  EXPECT_TRUE(ReadFileBytes(context.install_dir + L"Clipmorph.exe") ==
              program + std::string(kMarker, sizeof(kMarker) - 1))
      << "Clipmorph.exe differs from the packaged program";
  EXPECT_EQ(PackageFolders(), std::vector<std::wstring>());
}

// The download goes through the proxy of the user's settings; when that proxy is
// down every attempt fails and the run ends in the error report (the statistics
// server, on a bypassed address, still hears of it).
TEST_F(InstallRunTest, AProxyThatIsDownEndsInTheRetriesAndTheErrorReport) {
  const test_files::ScopedProxySettings proxy("127.0.0.1:" + EnvText("VX_CLOSED_PORT"),
                                              "127.0.0.1;stats.vexaro.test", "");
  install::InstallContext context = Context("viaproxy");
  // The package host is off the bypass list, so its request must take the proxy;
  // the statistics host is on it, so the error report goes direct.
  context.package_url = EnvText("VX_PKG_BASE") + "/seq/viaproxy";
  EXPECT_EQ(install::RunInstall(context, Sink(), nullptr), InstallResult::kDownloadFailed);
  EXPECT_EQ(RequestCount("viaproxy"), 0);
  const std::vector<StatsEvent> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].Has("node", "error"));
}

// A package whose entries cannot be unpacked is a failed installation, reported as such.
class UnpackFailureTest : public InstallRunTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnpackFailureTest, FailsWithoutRecordsShortcutsOrLaunch) {
  ShellStandIn shell;
  const install::InstallContext context = Context(GetParam());
  const std::wstring launch_log = PlaceRecorder(context.install_dir);
  auto signals = std::make_shared<install::InstallSignals>();

  EXPECT_EQ(install::RunInstall(context, Sink(), signals), InstallResult::kUnpackFailed);
  EXPECT_EQ(seen_.done, std::vector<InstallResult>{InstallResult::kUnpackFailed});
  EXPECT_FALSE(signals->finished);
  const std::vector<StatsEvent> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].Has("node", "error"));
  EXPECT_TRUE(reports[0].Has("fathernode", "install"));
  EXPECT_EQ(PackageFolders(), std::vector<std::wstring>());
  ExpectNothingRegistered(context, launch_log);
}

// "short": a signed package whose deflate stream ends before its declared size;
// "lzmadamaged": an LZMA stream with a flipped byte; "unknownmethod": an entry of
// a compression method the installer does not read.
INSTANTIATE_TEST_SUITE_P(Packages, UnpackFailureTest,
                         testing::Values("corrupt", "short", "lzmadamaged", "unknownmethod"));

// The support log names the entry and its method, so that support can tell a
// package made by the wrong tool.
TEST_F(InstallRunTest, AnEntryOfAnUnknownMethodIsNamedWithItsMethodInTheLog) {
  const install::InstallContext context = Context("unknownmethod");
  EXPECT_EQ(install::RunInstall(context, Sink(), nullptr), InstallResult::kUnpackFailed);
  EXPECT_EQ(LogLines("unpack refused: entry b-packed.bin uses compression method 12,").size(),
            1u)
      << ReadFileBytes(log_path_);
  EXPECT_TRUE(ListFiles(context.install_dir).empty());
}

// The install folder's volume fills up during the unpack (another program takes
// the last of it once the first entry is done; every thread pauses after each
// entry so the rest are still to come): the log names the entry and the cause.
TEST_F(InstallRunTest, AFullDiskIsLoggedWithTheEntryThatDidNotFit) {
  const std::wstring volume = EnvPath(L"VX_SMALL_VOLUME");
  if (volume.empty()) GTEST_SKIP() << "the driver could not mount a small volume (needs root)";
  install::InstallContext context = Context("fulldisk");
  context.install_dir = volume + L"\\ZelClipmorph\\";
  ASSERT_TRUE(sys::CreateDirTree(context.install_dir));
  const std::wstring filler = volume + L"\\filler.bin";
  const auto fill_up = [&filler](int percent) {
    if (percent == 50) FillVolume(filler);
  };

  SetEnvironmentVariableW(L"VX_TEST_STAGE_PAUSE_MS", L"300");
  EXPECT_EQ(install::RunInstall(context, Sink(nullptr, fill_up), nullptr),
            InstallResult::kDiskFull);
  SetEnvironmentVariableW(L"VX_TEST_STAGE_PAUSE_MS", nullptr);
  DeleteFileW(filler.c_str());
  DeleteTree(context.install_dir);
  const std::vector<std::string> failed = LogLines("unpack entry ");
  ASSERT_EQ(failed.size(), 1u) << ReadFileBytes(log_path_);
  EXPECT_EQ(failed[0].rfind("unpack entry f", 0), 0u) << failed[0];
  EXPECT_NE(failed[0].find(".txt: error 112, disk full"), std::string::npos) << failed[0];
  EXPECT_EQ(LogLines("outcome: failed, unpack").size(), 1u) << ReadFileBytes(log_path_);
}

struct StopCase {
  const char* label;
  const char* package;
  int stop_at_progress;  // 0: stop at the first download progress
  bool records_written;  // the stop came after the records
};

class StopTest : public InstallRunTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, StopsAtTheNextSafePointAndNeverStartsTheProduct) {
  const StopCase& c = GetParam();
  ShellStandIn shell;
  const install::InstallContext context = Context(c.package);
  const std::wstring launch_log = PlaceRecorder(context.install_dir);
  auto signals = std::make_shared<install::InstallSignals>();
  const auto on_download = [&](double) {
    if (c.stop_at_progress == 0) signals->stop = true;
  };
  const auto on_progress = [&](int percent) {
    if (c.stop_at_progress != 0 && percent >= c.stop_at_progress) signals->stop = true;
  };

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(install::RunInstall(context, Sink(on_download, on_progress), signals),
            InstallResult::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(RequestCount(c.package), 1);
  EXPECT_EQ(seen_.done, std::vector<InstallResult>{InstallResult::kStopped});
  EXPECT_FALSE(signals->finished);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(PackageFolders(), std::vector<std::wstring>());
  Sleep(500);
  EXPECT_FALSE(Exists(launch_log)) << "the product was started";
  EXPECT_EQ(UninstallEntryExists(), c.records_written);
  if (c.stop_at_progress == 59) {
    EXPECT_EQ(seen_.progress, (std::vector<int>{50, 54, 59}));
    EXPECT_FALSE(Exists(context.install_dir + L"f3.txt"));
  }
}


// With the owner's report sender, the run hands its report over and ends: a
// statistics server that never answers holds neither the run nor `finished`,
// which is set before the finish page is asked for.
TEST_F(InstallRunTest, TheRunNeitherWaitsForItsReportNorMakesTheFinishPageWait) {
  ShellStandIn shell;
  install::InstallContext context = Context("ok");
  const HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::string> handed;
  context.reports = std::make_shared<net::ReportSender>([&](const net::PendingReport& report) {
    handed.push_back(report.node + "/" + report.fathernode);
    WaitForSingleObject(answer, INFINITE);  // the server never answers
  });
  auto signals = std::make_shared<install::InstallSignals>();
  install::InstallSink sink = Sink();
  bool finished_at_done = false;
  const auto show = sink.done;
  sink.done = [&](InstallResult result) {
    finished_at_done = signals->finished;
    show(result);
  };

  EXPECT_EQ(install::RunInstall(context, sink, signals), InstallResult::kSucceeded);
  EXPECT_TRUE(finished_at_done) << "the finish page's close would ask to quit the install";
  EXPECT_FALSE(context.reports->Finish(300)) << "the report is still in flight";
  SetEvent(answer);
  EXPECT_TRUE(context.reports->Finish(5000));
  CloseHandle(answer);
  EXPECT_EQ(handed, std::vector<std::string>{"succeed/install"});
  EXPECT_TRUE(Reports().empty()) << "nothing went out on the run's own thread";
}

INSTANTIATE_TEST_SUITE_P(Points, StopTest,
                         testing::Values(StopCase{"during_download", "slow", 0, false},
                                         StopCase{"between_entries", "ten", 59, false},
                                         StopCase{"before_launch", "stoplate", 96, true}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return info.param.label;
                         });

}  // namespace
