#include "zip_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "packages_expected.h"
#include "test_support.h"

namespace {

using install::ExtractResult;
using install::InstallRoot;
using install::ZipReader;
using namespace install_test;

// ASSERT_TRUE leaves only this helper, so after an invalid root the calling test still runs its
// own checks. Entries use EXPECT_TRUE, so one failure does not hide the results of those after it.
void ExtractAll(const ZipReader& reader, const std::wstring& dir) {
  const InstallRoot root = InstallRoot::Open(dir);
  ASSERT_TRUE(root.valid());
  for (int i = 0; i < reader.Count(); ++i) {
    const ExtractResult extracted = reader.Extract(i, root);
    EXPECT_TRUE(extracted.ok()) << testing::PrintToString(reader.Name(i)) << " " << extracted.error;
  }
}

struct TreeCase {
  const wchar_t* package;
  // Keys are paths relative to the target folder, with backslashes, and values are the exact
  // bytes. The map's sorted order also serves as the expected order of the file listing.
  std::map<std::wstring, std::string> files;
  // Folders are listed apart because a file listing cannot show an empty one: bin\empty_dir has no
  // entry in files.
  std::vector<std::wstring> folders;
};

class ZipReaderTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(ZipReaderTreeTest, ExtractsNestedFilesFoldersAndEmptyFiles) {
  const TreeCase& c = GetParam();
  const std::wstring dir = FreshDir(L"tree");
  ZipReader reader;
  const sys::HeldFile package = OpenFixture(c.package);
  ASSERT_TRUE(reader.Open(package));
  ExtractAll(reader, dir);

  std::vector<std::wstring> expected_names;
  for (const auto& [name, data] : c.files) {
    expected_names.push_back(name);
    EXPECT_EQ(ReadFileBytes(dir + name), data) << testing::PrintToString(name);
  }
  // Comparing the whole list also catches files that should not be there, which the loop over
  // expected names would miss.
  EXPECT_EQ(ListFiles(dir), expected_names);
  for (const std::wstring& folder : c.folders) {
    const DWORD attributes = GetFileAttributesW((dir + folder).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing folder
    // would pass if only that bit were tested.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << testing::PrintToString(folder);
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ZipReaderTreeTest,
    testing::Values(TreeCase{L"nested_py.zip",
                             {{L"bin\\tools\\a.txt", "alpha"},
                              {L"docs\\hidden.txt", "hidden"},
                              {L"docs\\readme.txt", Repeat("readme text\r\n", 100)},
                              {L"docs\\readonly.txt", "ro"},
                              {L"empty.txt", ""},
                              {L"res\\deep\\empty.dat", ""}},
                             {L"bin\\empty_dir", L"bin\\tools"}},
                    // Info-ZIP stores the UTF-8 bytes of the names without flagging them.
                    TreeCase{L"nested_infozip.zip",
                             {{L"bin\\tools\\a.txt", "alpha"},
                              {L"docs\\readme.txt", Repeat("readme text\n", 100)},
                              {L"empty.txt", ""},
                              {L"\u6587\u6863\\\u8bf4\u660e.txt", "\xe4\xbd\xa0\xe5\xa5\xbd"}},
                             {L"emptydir", L"\u6587\u6863"}},
                    // Stored, deflate and LZMA in one package; LZMA with its end
                    // marker (flag bit 1, as Python writes it), without (7-Zip's
                    // eos=off) and for an empty file.
                    TreeCase{L"mixed_methods.zip",
                             {{L"stored.txt", Repeat("stored entry\r\n", 50)},
                              {L"docs\\deflated.txt", Repeat("deflated entry\r\n", 400)},
                              {L"bin\\marker.bin", LcgBytes(1, 300000) + Repeat("lzma", 1000)},
                              {L"bin\\no-marker.bin", LcgBytes(2, 200000) + Repeat("lzma", 1000)},
                              {L"bin\\empty.dat", ""}},
                             {L"docs"}},
                    TreeCase{L"chinese.zip",
                             {{L"\u4e2d\u6587\u76ee\u5f55\\\u89c6\u9891\u8f6c\u6362.txt",
                               "\xe4\xbd\xa0\xe5\xa5\xbd"}},
                             {}}));

TEST(ZipReaderTest, GivesFilesTheEntrysAttributesAndTime) {
  const std::wstring dir = FreshDir(L"attributes");
  ZipReader reader;
  const sys::HeldFile package = OpenFixture(L"nested_py.zip");
  ASSERT_TRUE(reader.Open(package));
  ExtractAll(reader, dir);

  const DWORD readonly = GetFileAttributesW((dir + L"docs\\readonly.txt").c_str());
  EXPECT_TRUE(readonly & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(GetFileAttributesW((dir + L"docs\\hidden.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // The counter-check: attributes must come from each entry, not be set alike on all files.
  EXPECT_FALSE(GetFileAttributesW((dir + L"docs\\readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(
      GetFileAttributesExW((dir + L"docs\\readonly.txt").c_str(), GetFileExInfoStandard, &data));
  // NTFS keeps write times in UTC, while a zip entry's DOS time is a local time without a zone, so
  // the time is turned back to local before its fields are compared. DOS times count in steps of
  // two seconds; an even 42 survives exactly.
  FILETIME local{};
  SYSTEMTIME time{};
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, &time);
  EXPECT_EQ(time.wYear, 2020);
  EXPECT_EQ(time.wMonth, 5);
  EXPECT_EQ(time.wDay, 17);
  EXPECT_EQ(time.wHour, 10);
  EXPECT_EQ(time.wMinute, 30);
  EXPECT_EQ(time.wSecond, 42);
  // Windows refuses to delete a read-only file, so the attribute is cleared once it has been
  // checked.
  SetFileAttributesW((dir + L"docs\\readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ZipReaderTest, NothingLandsOutsideTheInstallFolder) {
  const std::wstring sandbox = FreshDir(L"hostile");
  const std::wstring install_dir = sandbox + L"inst\\";
  CreateDirectoryW(install_dir.c_str(), nullptr);
  ZipReader reader;
  const sys::HeldFile package = OpenFixture(L"hostile.zip");
  ASSERT_TRUE(reader.Open(package));
  ASSERT_EQ(reader.Count(), static_cast<int>(kHostileLandings.size()) + kHostileNothingToWrite);
  ExtractAll(reader, install_dir);

  std::vector<std::wstring> expected;
  for (const wchar_t* landing : kHostileLandings)
    expected.push_back(std::wstring(L"inst\\") + landing);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFiles(sandbox), expected);
  for (const wchar_t* outside : {L"C:\\evil4.txt", L"C:\\evil5.txt", L"C:\\evil6.txt"}) {
    EXPECT_FALSE(Exists(outside)) << testing::PrintToString(std::wstring(outside));
  }
}

TEST(ZipReaderTest, OpensOnlyReadableArchives) {
  ZipReader reader;
  EXPECT_FALSE(reader.Open(OpenFixture(L"notzip.bin")));
  EXPECT_FALSE(reader.Open(OpenFixture(L"no-such-package.zip")));
  // An archive without entries is valid: Open succeeds and the count is 0. The same reader is used
  // after two failed opens, which must not spoil it.
  const sys::HeldFile none = OpenFixture(L"none.zip");
  ASSERT_TRUE(reader.Open(none));
  EXPECT_EQ(reader.Count(), 0);
}

// minizip checks the CRC only after every declared byte: data that ends early
// must fail as surely as data that is changed.
TEST(ZipReaderTest, DamagedOrShortDataFailsAndLeavesNoPartialFile) {
  struct Case {
    const wchar_t* package;
    // Position of the damaged entry. The entries before it are extracted first and must succeed,
    // so damage to one entry does not condemn the package.
    int index;
    const wchar_t* name;
    DWORD error;
  };
  const Case cases[] = {
      {L"corrupt.zip", 1, L"bad.bin", ERROR_CRC},
      // A deflate stream that ends before its declared size, with the CRC of what it holds.
      {L"short_deflated.zip", 0, L"short.bin", ERROR_HANDLE_EOF},
      // A stored entry whose data is shorter than its declared unpacked size.
      {L"short_stored.zip", 0, L"short.bin", ERROR_HANDLE_EOF},
  };
  for (const Case& c : cases) {
    const std::wstring dir = FreshDir(L"damaged");
    ZipReader reader;
    const sys::HeldFile package = OpenFixture(c.package);
    ASSERT_TRUE(reader.Open(package)) << testing::PrintToString(std::wstring(c.package));
    const InstallRoot root = InstallRoot::Open(dir);
    for (int i = 0; i < c.index; ++i) EXPECT_TRUE(reader.Extract(i, root).ok());
    const ExtractResult damaged = reader.Extract(c.index, root);
    // The step tells bad data from a target that could not be opened, and the error then tells
    // changed data (ERROR_CRC) from data that ends early (ERROR_HANDLE_EOF).
    EXPECT_EQ(damaged.step, ExtractResult::kDamaged)
        << testing::PrintToString(std::wstring(c.package));
    EXPECT_EQ(damaged.error, c.error) << testing::PrintToString(std::wstring(c.package));
    EXPECT_FALSE(Exists(dir + c.name)) << testing::PrintToString(std::wstring(c.package));
  }
}

TEST(ZipReaderTest, ReplacesAFileButCannotOpenOneInUse) {
  const std::wstring dir = FreshDir(L"in-use");
  ZipReader reader;
  const sys::HeldFile package = OpenFixture(L"one.zip");
  ASSERT_TRUE(reader.Open(package));
  const InstallRoot root = InstallRoot::Open(dir);
  const std::wstring target = dir + reader.Name(0);
  // Longer than the entry: what is written over it must not keep its tail.
  WriteFileBytes(target, std::string(400, 'o'));
  // The entry unpacks to 20 times 7 bytes, 140 in all, over a file of 400. Without truncation or
  // replacement, 260 old bytes would remain at the end.
  EXPECT_TRUE(reader.Extract(0, root).ok());
  EXPECT_EQ(ReadFileBytes(target), Repeat("file 0\n", 20));

  // Share mode 0 makes every other open of the file fail until this handle is closed.
  HANDLE holder = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const ExtractResult in_use = reader.Extract(0, root);
  EXPECT_EQ(in_use.step, ExtractResult::kNotOpened);
  EXPECT_EQ(in_use.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(holder);
  // The file can be read only after the holder is closed. The failed attempt must have left the
  // earlier content in place.
  EXPECT_EQ(ReadFileBytes(target).substr(0, 7), "file 0\n");
}

}  // namespace

namespace {

using install::ExtractResult;
using install::InstallRoot;
using install::ZipReader;
using namespace install_test;

TEST(ZipReaderTest, AStopSeenWhileCopyingLeavesNoPartialFile) {
  const std::wstring dir = FreshDir(L"stopped-copy");
  ZipReader reader;
  const sys::HeldFile package = OpenFixture(L"one.zip");
  ASSERT_TRUE(reader.Open(package));
  const InstallRoot root = InstallRoot::Open(dir);
  // Set before the call, so the outcome does not depend on timing: the copy meets the request the
  // first time it looks.
  const std::atomic<bool> stop{true};
  const ExtractResult stopped = reader.Extract(0, root, &stop);
  EXPECT_EQ(stopped.step, ExtractResult::kStopped);
  EXPECT_EQ(stopped.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_FALSE(Exists(dir + reader.Name(0)));
}

// A hard link at the name: writing into it would change the file under its other name.
TEST(ZipReaderTest, AFileWithASecondNameIsReplacedNotWrittenThrough) {
  const std::wstring dir = FreshDir(L"second-name");
  const std::wstring other = FreshDir(L"second-name-other") + L"other.txt";
  // The file must exist before CreateHardLinkW can give it a second name inside the install
  // folder.
  WriteFileBytes(other, "the other name's bytes");
  ZipReader reader;
  const sys::HeldFile package = OpenFixture(L"one.zip");
  ASSERT_TRUE(reader.Open(package));
  ASSERT_TRUE(CreateHardLinkW((dir + reader.Name(0)).c_str(), other.c_str(), nullptr));
  const InstallRoot root = InstallRoot::Open(dir);
  EXPECT_TRUE(reader.Extract(0, root).ok());
  EXPECT_EQ(ReadFileBytes(dir + reader.Name(0)), Repeat("file 0\n", 20));
  // Had Extract written through the link, both names would now show the entry's 140 bytes.
  EXPECT_EQ(ReadFileBytes(other), "the other name's bytes");
}

}  // namespace
