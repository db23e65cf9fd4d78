/*
 * Compares what the installer stores about itself with independent readings of the same data.
 * Identifiers from LoadMachineId are read back straight from the registry, and text made by
 * SetProfileValues is compared byte for byte with what WritePrivateProfileStringW leaves in a
 * file. Further tests give WriteInstallRecord values with line breaks and a main.ini that is a
 * hard link. The registry test deletes the whole maker key of the current user before and after,
 * so it destroys an identifier already stored there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_records.h"
#include "profile_text.h"
#include "sys/text.h"
#include "test_support.h"

namespace {

using namespace install_test;

// Upper-case digits fail too: the identifier is 32 lower-case hex digits.
bool IsMachineId(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string StoredMachineId() {
  char buffer[256] = {};
  DWORD size = sizeof(buffer);
  // Any failure ends as "<missing>", be it no value, a value of another type or text too long for
  // the 256 bytes. The marker is no hex text, so it cannot pass for an identifier.
  if (RegGetValueA(HKEY_CURRENT_USER, install::kMakerKey, install::kMachineIdValue, RRF_RT_REG_SZ,
                   nullptr, buffer, &size) != ERROR_SUCCESS) {
    return "<missing>";
  }
  return buffer;
}

TEST(MachineIdTest, MadeOnceAndKeptWhateverItHolds) {
  RegDeleteTreeA(HKEY_CURRENT_USER, install::kMakerKey);
  const std::string first = install::LoadMachineId();
  EXPECT_TRUE(IsMachineId(first)) << first;
  EXPECT_EQ(StoredMachineId(), first);
  EXPECT_EQ(install::LoadMachineId(), first);

  // An empty value counts as none: a new identifier replaces it.
  RegSetKeyValueA(HKEY_CURRENT_USER, install::kMakerKey, install::kMachineIdValue, REG_SZ, "", 1);
  const std::string second = install::LoadMachineId();
  EXPECT_TRUE(IsMachineId(second)) << second;
  // A value computed from the machine would come out the same again and fail here.
  EXPECT_NE(second, first);
  EXPECT_EQ(StoredMachineId(), second);

  // Any text is kept as it is.
  const char odd[] = "not hex, but ours";
  RegSetKeyValueA(HKEY_CURRENT_USER, install::kMakerKey, install::kMachineIdValue, REG_SZ, odd,
                  sizeof(odd));
  EXPECT_EQ(install::LoadMachineId(), odd);
  RegDeleteTreeA(HKEY_CURRENT_USER, install::kMakerKey);
}

std::wstring Hex(const std::string& bytes) {
  std::wstring hex;
  // Taken as unsigned char: where char is signed, 0xff would be widened with its sign and print as
  // ffffffff, not ff.
  for (unsigned char c : bytes) hex += sys::FormatW(L"%02x", c);
  return hex;
}

// The record is composed in memory; what it writes must be what the system's
// profile writer leaves, value by value, for new files and for files that
// hold other keys and sections already.
TEST(InstallRecordTest, ComposedTextIsWhatTheProfileWriterWrites) {
  const std::vector<install::ProfileValue> record = {
      {L"info", L"InstDt", L"2026-12-16 08:57:30 007"}, {L"info", L"setup", L"Clipmorph_Web01_778"},
      {L"info", L"packdt", L"1.0.3.27"},                {L"info", L"bdvid", L"778"},
      {L"uinfo", L"mid", L"0123456789abcdef0123456789abcdef"},
      {L"uinfo", L"pos", L"web01"},                     {L"uinfo", L"os", L"win7"},
      {L"uinfo", L"ver", L"1.0.3.27"},                  {L"uinfo", L"app", L"clipmorph"},
  };
  // InstDt comes after a uinfo value, so it has to be added to the info section that was already
  // left.
  const std::vector<install::ProfileValue> odd = {
      {L"info", L"setup", L"\u89c6\u9891\u8f6c\u6362_\u5b89\u88c5 (1)"},
      {L"info", L"bdvid", L""},
      {L"uinfo", L"pos", L"a=b;c [d]"},
      {L"info", L"InstDt", L"x"},
  };
  // The length is given because the text holds zero bytes, at which a plain C string would end: 2
  // bytes of byte order mark and 13 characters of 2 bytes make 28. The digit 1 is written \x31
  // because \0 followed by 1 would read as one octal escape.
  const std::string utf16_file("\xff\xfe[\0i\0n\0f\0o\0]\0\r\0\n\0a\0=\0\x31\0\r\0\n\0", 28);
  struct Case {
    const char* what;
    bool exists;
    std::string before;
    const std::vector<install::ProfileValue>& values;
  };
  const Case cases[] = {
      {"new file", false, "", record},
      {"empty file", true, "", record},
      {"new file, odd values", false, "", odd},
      {"earlier record with foreign keys", true,
       "[info]\r\nInstDt=2001-01-01 00:00:00 000\r\nforeign=kept\r\n[custom]\r\nnote=x\r\n",
       record},
      {"keys in another case", true, "[INFO]\r\ninstdt=old\r\nSETUP=old\r\n", record},
      {"no line end at the end", true, "[custom]\r\nnote=x", record},
      {"section without keys at the end", true, "[uinfo]\r\n", record},
      {"UTF-16 file", true, utf16_file, odd},
  };
  const std::wstring dir = FreshDir(L"profile");
  int n = 0;
  for (const Case& c : cases) {
    const std::wstring path = dir + sys::FormatW(L"case%d.ini", n++);
    if (c.exists) WriteFileBytes(path, c.before);
    for (const install::ProfileValue& v : c.values) {
      WritePrivateProfileStringW(v.section.c_str(), v.key.c_str(), v.value.c_str(), path.c_str());
    }
    const std::string system = ReadFileBytes(path);
    const std::string ours = install::SetProfileValues(c.before, c.values);
    EXPECT_EQ(ours, system) << c.what << "\nours:   " << sys::WideToUtf8(Hex(ours))
                            << "\nsystem: " << sys::WideToUtf8(Hex(system));
  }
}

// Values come from the registry and the file name: a CR or LF in them must not
// make lines of their own.
TEST(InstallRecordTest, ControlCharactersInValuesAddNoLines) {
  const std::wstring dir = FreshDir(L"record-crlf") + L"ZelClipmorph\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  net::ReportContext report{"Clipmorph_Web01_778\n[evil]", "1.0.3.27", "clipmorph", "web01",
                            "1.0.3.27", "win7", "778"};
  install::WriteInstallRecord(dir, report, "0123\r\n[uinfo]\r\napp=evil\r\nx\tz");
  const std::string text = ReadFileBytes(dir + L"main.ini");
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Two section lines and nine values; a line break let through from setup or the identifier would
  // raise the count.
  EXPECT_EQ(lines, 11u) << text;
  // CR, LF and the tab are dropped without a replacement, so the pieces close up on the one mid
  // line.
  EXPECT_NE(text.find("\r\nmid=0123[uinfo]app=evilxz\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nsetup=Clipmorph_Web01_778[evil]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\napp=clipmorph\r\n"), std::string::npos) << text;
}

// A main.ini that is a second name of another file: that file is neither
// written nor read into the record.
TEST(InstallRecordTest, AHardLinkedRecordIsNotWrittenThrough) {
  const std::wstring work = FreshDir(L"record-link");
  const std::wstring dir = work + L"ZelClipmorph\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::string secret = "[info]\r\nsecret=only for administrators\r\n";
  WriteFileBytes(work + L"secret.ini", secret);
  // Without the link the test would pass and prove nothing, hence the ASSERT.
  ASSERT_TRUE(
      CreateHardLinkW((dir + L"main.ini").c_str(), (work + L"secret.ini").c_str(), nullptr));
  net::ReportContext report{"setup", "1.0.3.27", "clipmorph", "web01", "1.0.3.27", "win7", "778"};
  install::WriteInstallRecord(dir, report, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(ReadFileBytes(work + L"secret.ini"), secret);
}

}  // namespace
