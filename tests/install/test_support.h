// What install_driver.py prepares on the host, and small file helpers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sys/held_file.h"
#include "test_files.h"

namespace install_test {

using test_files::DeleteTree;
using test_files::EnvPath;
using test_files::Exists;
using test_files::ReadFileBytes;
using test_files::WaitForFile;
using test_files::WriteFileBytes;

std::string EnvText(const char* name);

// The driver's work folder (host-visible), with a trailing backslash.
std::wstring WorkDir();
// A package the driver made, by file name.
std::wstring Fixture(const std::wstring& name);
// A package the driver made, held open for reading.
sys::HeldFile OpenFixture(const std::wstring& name);
// A fresh, empty folder under the work folder, with a trailing backslash.
std::wstring FreshDir(const std::wstring& name);

// Bytes that do not compress, the same as lcg_bytes in packages.py.
std::string LcgBytes(unsigned seed, size_t size);

// Files (not folders) below `dir`, relative to it, sorted.
std::vector<std::wstring> ListFiles(const std::wstring& dir);

// GET over HTTPS with the program's own client; the body.
std::string HttpsGetText(const std::string& url);

// Starts shell_window.exe so that "run as the desktop user" works while it lives.
class ShellStandIn {
 public:
  ShellStandIn();
  ~ShellStandIn();
  ShellStandIn(const ShellStandIn&) = delete;
  ShellStandIn& operator=(const ShellStandIn&) = delete;
  bool running() const { return GetShellWindow() != nullptr; }

 private:
  std::wstring stop_file_;
  PROCESS_INFORMATION process_{};
};

// One report the statistics double received: whether its sign checked out and
// the request target (values appear as "node":"succeed").
struct StatsEvent {
  bool sign_ok = false;
  std::string target;
  bool Has(const std::string& field, const std::string& value) const {
    return target.find("\"" + field + "\":\"" + value + "\"") != std::string::npos;
  }
};
void ResetReports();
std::vector<StatsEvent> Reports();

}  // namespace install_test
