#include <gtest/gtest.h>
#include <windows.h>
#include <knownfolders.h>

#include <algorithm>
#include <vector>

#include "held_file.h"
#include "nt_file.h"
#include "reg_key.h"
#include "folders.h"
#include "private_dir.h"
#include "test_paths.h"

namespace {

TEST(FilesTest, QueryFileSize) {
  const std::wstring dir = ScratchDir(L"size");
  EXPECT_EQ(sys::QueryFileSize(dir + L"missing.bin"), -1);
  HANDLE f = CreateFileW((dir + L"empty.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  EXPECT_EQ(sys::QueryFileSize(dir + L"empty.bin"), 0);
  f = CreateFileW((dir + L"five.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                  nullptr);
  DWORD written = 0;
  WriteFile(f, "12345", 5, &written, nullptr);
  CloseHandle(f);
  EXPECT_EQ(sys::QueryFileSize(dir + L"five.bin"), 5);
}

TEST(FilesTest, CreateDirTreeMakesParentsAndAcceptsExistingFolders) {
  const std::wstring dir = ScratchDir(L"tree");
  const std::wstring deep = dir + L"a\\\u4e2d\u6587\\c";
  EXPECT_TRUE(sys::CreateDirTree(deep));
  EXPECT_NE(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(sys::CreateDirTree(deep));
  EXPECT_FALSE(sys::CreateDirTree(L"relative\\path"));
}

TEST(FilesTest, FolderLookups) {
  const std::wstring temp = sys::GetTempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'\\');
  const std::wstring local = sys::GetLocalAppDataDir();
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.back(), L'\\');
  EXPECT_NE(local.find(L"Local"), std::wstring::npos);
  EXPECT_EQ(sys::GetModuleName(), L"sys_test.exe");
  EXPECT_EQ(sys::GetModuleDir().back(), L'\\');
  EXPECT_FALSE(sys::GetDesktopDir().empty());
  EXPECT_EQ(sys::GetKnownFolder(FOLDERID_Desktop).back() == L'\\', false);
  EXPECT_EQ(sys::DirOfPath(L"C:\\a\\b.exe"), L"C:\\a\\");
  EXPECT_EQ(sys::DirOfPath(L"C:/a/b.exe"), L"C:/a/");
  EXPECT_EQ(sys::NameOfPath(L"C:\\a/b\\c.exe"), L"c.exe");
  EXPECT_EQ(sys::NameOfPath(L"c.exe"), L"c.exe");
  EXPECT_EQ(sys::NameOfPath(L"C:\\a\\"), L"");
}

// The start menu itself stands in when Shell Folders has no "Programs" value.
TEST(FilesTest, ProgramsFolderFallsBackToTheStartMenu) {
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  sys::RegKey hkcu(HKEY_CURRENT_USER);
  std::string saved;
  DWORD type = 0;
  const bool had = hkcu.ReadString(key, "Programs", saved, type);
  ASSERT_TRUE(hkcu.WriteString(key, "Programs", ""));
  EXPECT_EQ(sys::GetProgramsDir(), sys::GetKnownFolder(FOLDERID_StartMenu));
  ASSERT_TRUE(hkcu.WriteString(key, "Programs", "C:\\\xD6\xD0\xCE\xC4"));
  EXPECT_EQ(sys::GetProgramsDir(), L"C:\\\u4e2d\u6587");
  if (had) hkcu.WriteString(key, "Programs", saved);
}

}  // namespace

// The package's folder: new under a random name each time, held so that no one
// can rename it away (and put something else at its name) while it is used,
// and gone once it is let go of.
TEST(FilesTest, PrivateDirIsNewHeldAndRemoved) {
  const std::wstring parent = ScratchDir(L"private");
  sys::PrivateDir first = sys::PrivateDir::Create(parent, L"Pkg");
  const sys::PrivateDir second = sys::PrivateDir::Create(parent, L"Pkg");
  ASSERT_TRUE(first.valid());
  ASSERT_TRUE(second.valid());
  EXPECT_NE(first.path(), second.path());
  EXPECT_EQ(first.path().compare(0, parent.size() + 4, parent + L"Pkg-"), 0);
  EXPECT_EQ(first.path().size(), parent.size() + 4 + 16 + 1);
  EXPECT_TRUE(sys::IsFolder(first.path()));
  const std::wstring moved = parent + L"moved";
  EXPECT_FALSE(MoveFileW(first.path().substr(0, first.path().size() - 1).c_str(), moved.c_str()));
  EXPECT_FALSE(RemoveDirectoryW(first.path().c_str()));

  const std::wstring path = first.path();
  first.Remove();
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(moved.c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

// What a run that is killed leaves in its package folder: a package made the
// way the installer makes it, and a file made without delete-on-close (as by
// an older installer).
constexpr wchar_t kHoldEnv[] = L"VX_HOLD_PACKAGE_IN";

// Names of the folders in `parent`.
std::vector<std::wstring> Folders(const std::wstring& parent) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((parent + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
      names.push_back(name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Run by the test below in a process of its own, which it then kills.
TEST(FilesTest, HoldsAPackageUntilKilled) {
  const std::wstring parent = EnvPath(kHoldEnv);
  if (parent.empty()) GTEST_SKIP() << "a helper of PrivateDirLeftBehindByAKilledRun";
  const sys::PrivateDir dir = sys::PrivateDir::Create(parent, L"Pkg");
  ASSERT_TRUE(dir.valid());
  sys::HeldFile package = sys::HeldFile::CreateIn(dir.handle(), dir.path(), L"Pkg.zip");
  ASSERT_TRUE(package.valid());
  ASSERT_TRUE(package.Append("PK\x03\x04 package bytes", 19));
  const sys::NtOpenResult old = sys::NtOpen(dir.handle(), L"old.del", GENERIC_WRITE, 0,
                                            FILE_CREATE, FILE_NON_DIRECTORY_FILE);
  ASSERT_TRUE(old.valid());
  CloseHandle(old.handle);
  test_files::WriteFileBytes(parent + L"ready", "1");
  Sleep(INFINITE);
}

// A killed run's package goes with it (delete-on-close); its folder stays, and
// the next run removes it with what is left in it. A folder that merely has the
// name, and one that a running installer holds, stay.
TEST(FilesTest, PrivateDirLeftBehindByAKilledRun) {
  const std::wstring parent = ScratchDir(L"leftovers");
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_filter=FilesTest.HoldsAPackageUntilKilled";
  SetEnvironmentVariableW(kHoldEnv, parent.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableW(kHoldEnv, nullptr);
  ASSERT_TRUE(started);
  const bool ready = WaitForFile(parent + L"ready", 30000);
  TerminateProcess(child.hProcess, 1);
  WaitForSingleObject(child.hProcess, 30000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  ASSERT_TRUE(ready);

  const std::vector<std::wstring> left = Folders(parent);
  ASSERT_EQ(left.size(), 1u);
  const std::wstring killed = parent + left[0] + L"\\";
  EXPECT_EQ(GetFileAttributesW((killed + L"Pkg.zip").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the killed run's package stayed";
  EXPECT_NE(GetFileAttributesW((killed + L"old.del").c_str()), INVALID_FILE_ATTRIBUTES);

  // Our name, but anyone's folder (the user could make it): not ours to remove.
  const std::wstring foreign = parent + L"Pkg-0123456789abcdef\\";
  ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
  test_files::WriteFileBytes(foreign + L"keep.txt", "keep");
  // Another name; and one of ours that a running installer holds.
  ASSERT_TRUE(CreateDirectoryW((parent + L"Pkg-elsewhere").c_str(), nullptr));
  const sys::PrivateDir running = sys::PrivateDir::Create(parent, L"Pkg");
  ASSERT_TRUE(running.valid());

  EXPECT_EQ(sys::PrivateDir::RemoveLeftovers(parent, L"Pkg"), 1);
  EXPECT_EQ(GetFileAttributesW(killed.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadFileBytes(foreign + L"keep.txt"), "keep");
  EXPECT_TRUE(sys::IsFolder(parent + L"Pkg-elsewhere"));
  EXPECT_TRUE(sys::IsFolder(running.path()));
  sys::HeldFile inside = sys::HeldFile::CreateIn(running.handle(), running.path(), L"Pkg.zip");
  EXPECT_TRUE(inside.valid());
}
