#include <gtest/gtest.h>
#include <windows.h>
#include <knownfolders.h>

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
