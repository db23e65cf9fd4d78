#include "test_support.h"


#include <cstdint>
#include <algorithm>
#include <sstream>

#include "net/http_client.h"
#include "sys/folders.h"
#include "sys/text.h"

namespace install_test {

// A return of 2048 or more is the size needed, not a length, so an overlong value reads as empty,
// like an unset one.
std::string EnvText(const char* name) {
  char buffer[2048] = {};
  const DWORD n = GetEnvironmentVariableA(name, buffer, 2048);
  return n > 0 && n < 2048 ? std::string(buffer, n) : std::string();
}

std::wstring WorkDir() { return EnvPath(L"VX_INSTALL_WORK") + L"\\"; }

std::wstring Fixture(const std::wstring& name) { return WorkDir() + L"packages\\" + name; }

sys::HeldFile OpenFixture(const std::wstring& name) {
  return sys::HeldFile::OpenExisting(Fixture(name));
}

std::wstring FreshDir(const std::wstring& name) {
  const std::wstring dir = WorkDir() + L"scratch\\" + name + L"\\";
  DeleteTree(dir);
  sys::CreateDirTree(dir);
  return dir;
}

namespace {

// relative is empty or ends in a backslash, so plain joining works: "sub\" is searched as "sub\*"
// and yields "sub\a.txt".
void CollectFiles(const std::wstring& root, const std::wstring& relative,
                  std::vector<std::wstring>* files) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((root + relative + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CollectFiles(root, relative + name + L"\\", files);
    } else {
      files->push_back(relative + name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::string LcgBytes(unsigned seed, size_t size) {
  std::string out(size, '\0');
  uint32_t x = seed;
  for (char& c : out) {
    // Bits 16 to 23 of the 31-bit state form the byte: seed 1 gives state 1103527590, hence 0xC6.
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    c = static_cast<char>((x >> 16) & 0xFF);
  }
  return out;
}

std::vector<std::wstring> ListFiles(const std::wstring& dir) {
  std::vector<std::wstring> files;
  CollectFiles(dir, L"", &files);
  std::sort(files.begin(), files.end());
  return files;
}

std::string HttpsGetText(const std::string& url) {
  net::HttpClient client;
  client.InitLibCurl();
  std::string body;
  client.Get(url, &body, std::wstring());
  return body;
}

// FreshDir clears any earlier stop file before the process starts. The wait for a shell window
// gives up after about 20 seconds, so running() can still be false afterwards.
ShellStandIn::ShellStandIn() : stop_file_(FreshDir(L"shell") + L"stop") {
  std::wstring command =
      L"\"" + EnvPath(L"VX_HARNESS_BIN") + L"\\shell_window.exe\" \"" + stop_file_ + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process_)) {
    return;
  }
  // Under Wine it starts a copy of itself with the limited token first.
  for (int i = 0; i < 200 && !running(); ++i) Sleep(100);
}

ShellStandIn::~ShellStandIn() {
  if (!process_.hProcess) return;
  WriteFileBytes(stop_file_, "stop");
  WaitForSingleObject(process_.hProcess, 10000);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

void ResetReports() { HttpsGetText(EnvText("VX_STATS_BASE") + "/test/reset"); }

// A line holds a flag, one separator and the target: "1 /a" becomes {true, "/a"}. Lines under two
// characters are skipped, as substr(2) would throw on them.
std::vector<StatsEvent> Reports() {
  std::vector<StatsEvent> events;
  std::istringstream lines(HttpsGetText(EnvText("VX_STATS_BASE") + "/test/events"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 2) continue;
    events.push_back({line[0] == '1', line.substr(2)});
  }
  return events;
}

}  // namespace install_test
