#include "shortcuts.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "install_records.h"
#include "sys/folders.h"
#include "sys/text.h"
#include "test_support.h"

namespace {

using namespace install_test;

std::wstring SharedDesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE);
  return std::wstring(path) + L"\\" + install::kSharedDesktopFolder;
}

struct Links {
  std::wstring desktop = sys::GetDesktopDir() + L"\\Vexaro.lnk";
  std::wstring programs = sys::GetProgramsDir() + L"\\Vexaro\\Vexaro.lnk";
  std::wstring uninstall =
      sys::GetProgramsDir() + L"\\Vexaro\\" + install::kUninstallShortcutName + L".lnk";
  std::wstring shared = SharedDesktopFolder() + L"\\Vexaro.lnk";
};

std::wstring ProductFolder(const std::wstring& name) {
  const std::wstring dir = FreshDir(name) + L"ZelClipmorph\\";
  sys::CreateDirTree(dir);
  WriteFileBytes(dir + L"Clipmorph.exe", "MZ");
  return dir;
}

// The user's folders get shortcuts only as the desktop user, and never inside the
// Windows folder, which a program of the user can name in Shell Folders.
TEST(ShortcutsTest, UserFoldersOnlyAsTheDesktopUserAndNeverInWindows) {
  const struct {
    const wchar_t* folder;
    bool desktop_user;
    bool writes;
  } cases[] = {
      {L"C:\\Users\\u\\Desktop", true, true},
      {L"D:\\OneDrive\\Desktop", true, true},
      {L"C:\\Users\\u\\Desktop", false, false},  // no desktop user: skipped
      {L"", true, false},
      {L"C:\\Windows", true, false},
      {L"c:\\WINDOWS\\system32", true, false},
      {L"C:\\Windows\\", true, false},
      {L"C:\\Windows2\\Desktop", true, true},  // only starts like it
      {L"C:\\Win", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install::WritesIntoUserFolder(c.folder, L"C:\\Windows", c.desktop_user), c.writes)
        << sys::WideToUtf8(c.folder) << " desktop user " << c.desktop_user;
  }
}

TEST(ShortcutsTest, SharedDesktopShortcutOnlyWhenItsFolderExists) {
  const ShellStandIn shell;
  const Links links;
  const std::wstring dir = ProductFolder(L"no-shared");
  DeleteTree(SharedDesktopFolder());
  WriteFileBytes(links.desktop, "an old shortcut that is not one");

  install::CreateShortcuts(dir, 64);
  EXPECT_FALSE(Exists(SharedDesktopFolder()));
  for (const std::wstring& link : {links.desktop, links.programs, links.uninstall}) {
    EXPECT_TRUE(Exists(link)) << sys::WideToUtf8(link);
  }
  EXPECT_NE(ReadFileBytes(links.desktop).substr(0, 4), "an o");
}

// The shell folders as Shell Folders names them (narrow values), changed for one
// test. Wine's shell writes its own values back when it is asked for a folder.
class ShellFoldersAt {
 public:
  ShellFoldersAt(const std::string& desktop, const std::string& programs) {
    for (const char* name : {"Desktop", "Programs"}) {
      char old[MAX_PATH] = {};
      DWORD size = sizeof(old);
      RegGetValueA(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, old, &size);
      saved_.emplace_back(name, old);
    }
    Set("Desktop", desktop);
    Set("Programs", programs);
  }
  ~ShellFoldersAt() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  ShellFoldersAt(const ShellFoldersAt&) = delete;
  ShellFoldersAt& operator=(const ShellFoldersAt&) = delete;

 private:
  static constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  static void Set(const std::string& name, const std::string& value) {
    RegSetKeyValueA(HKEY_CURRENT_USER, kKey, name.c_str(), REG_SZ, value.c_str(),
                    static_cast<DWORD>(value.size() + 1));
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

std::vector<std::pair<std::wstring, std::string>> Snapshot(const std::wstring& dir) {
  std::vector<std::pair<std::wstring, std::string>> files;
  for (const std::wstring& name : ListFiles(dir)) files.emplace_back(name, ReadFileBytes(dir + name));
  return files;
}

// install_driver.py plants Unix symbolic links to folders (reparse points to
// Wine) that lead to links\outside\dir: the install folder (links\self\ZelClipmorph)
// and the start-menu folder links\shell\Programs\Vexaro.
TEST(ShortcutsTest, RecordsAndShortcutsAreNeverWrittenThroughALink) {
  const std::wstring links = WorkDir() + L"links\\";
  const std::wstring outside = links + L"outside\\";
  const auto before = Snapshot(outside);
  ASSERT_FALSE(before.empty()) << "run through install_driver.py";

  net::ReportContext report{"Setup", "1.0.3.27", "clipmorph", "pos", "1.0.3.27", "win7", "b"};
  install::WriteInstallRecord(links + L"self\\ZelClipmorph\\", report, std::string(32, 'a'));
  const std::wstring product = ProductFolder(L"through-links");  // before: it resets them
  const ShellStandIn shell;
  {
    const ShellFoldersAt folders(sys::WideToAnsi(links + L"shell\\Desktop"),
                                 sys::WideToAnsi(links + L"shell\\Programs"));
    ASSERT_EQ(sys::GetDesktopDir(), links + L"shell\\Desktop");
    install::CreateShortcuts(product, 64);
  }
  // The desktop is a real folder: its shortcut is made as usual.
  EXPECT_TRUE(Exists(links + L"shell\\Desktop\\Vexaro.lnk"));
  EXPECT_EQ(Snapshot(outside), before);
}

// Leaves records and shortcuts of an installation in the driver's "readback"
// folder for install_driver.py to read with Wine's reg tool, an INI parser and
// lnkinfo. The driver runs it last, after seeding an earlier installation.
TEST(HostReadBack, WriteRecordsAndShortcuts) {
  const std::wstring dir = WorkDir() + L"readback\\ZelClipmorph\\";
  ASSERT_TRUE(Exists(dir + L"main.ini")) << "run through install_driver.py";
  WriteFileBytes(dir + L"Clipmorph.exe", "MZ");
  net::ReportContext report{
      "Clipmorph_Web01_778", "1.0.3.27", "clipmorph", "web01", "1.0.3.27", "win7", "778"};
  install::WriteUninstallEntry(dir, 64);
  install::WriteInstallRecord(dir, report, "0123456789abcdef0123456789abcdef");

  sys::CreateDirTree(SharedDesktopFolder());
  const ShellStandIn shell;
  install::CreateShortcuts(dir, 64);
  const Links links;
  std::ofstream results((WorkDir() + L"readback\\links.txt").c_str(), std::ios::binary);
  results << "desktop=" << sys::WideToUtf8(links.desktop) << "\n"
          << "programs=" << sys::WideToUtf8(links.programs) << "\n"
          << "uninstall=" << sys::WideToUtf8(links.uninstall) << "\n"
          << "shared=" << sys::WideToUtf8(links.shared) << "\n";
}

}  // namespace
