/*
 * Checks the system queries in two ways. The mapping and formatting functions get fixed inputs, so
 * their results can be compared exactly; the calls that read the live machine are mostly matched
 * against a pattern, since their values change from run to run.
 */
#include <gtest/gtest.h>

#include <regex>

#include "system_info.h"

namespace {

TEST(SystemInfoTest, VersionCodesAndClasses) {
  struct Case {
    unsigned major, minor, build;
    int code;
    const char* os_class;
  };
  // Version pairs without a code of their own, such as 5.3, 6.3 and 10.0, fall back to code 4 and
  // "win7". Only code 5 looks at the build: 19045 is "win10", 22000 is "win11".
  const Case cases[] = {
      {5, 0, 2195, 0, "winXP"},  {5, 1, 2600, 1, "winXP"},  {5, 2, 3790, 3, "winXP"},
      {5, 3, 0, 4, "win7"},      {6, 0, 6002, 2, "winXP"},  {6, 1, 7601, 4, "win7"},
      {6, 2, 9200, 5, "win10"},  {6, 2, 19045, 5, "win10"}, {6, 2, 22000, 5, "win11"},
      {6, 2, 26100, 5, "win11"}, {6, 3, 9600, 4, "win7"},   {10, 0, 22631, 4, "win7"},
      {0, 0, 0, 4, "win7"},
  };
  for (const Case& c : cases) {
    const int code = sys::OsVersionCodeFor(c.major, c.minor);
    EXPECT_EQ(code, c.code) << c.major << "." << c.minor;
    EXPECT_EQ(sys::OsClassFor(code, c.build), c.os_class) << c.major << "." << c.minor;
  }
  // Windows 8.1 and later as the installer's manifest lets them report
  // themselves, and as the classes were defined (without one: 6.2).
  const struct {
    unsigned long major, minor, reported_major, reported_minor;
  } versions[] = {{6, 1, 6, 1}, {6, 2, 6, 2}, {6, 3, 6, 2}, {10, 0, 6, 2}, {5, 1, 5, 1}};
  // Versions above 6.2 are reported as 6.2 and lower ones pass unchanged, so 10.0 reaches code 5
  // instead of the fallback 4.
  for (const auto& v : versions) {
    const sys::OsVersion reported = sys::ReportedAsWithoutManifest({v.major, v.minor});
    EXPECT_EQ(reported.major, v.reported_major) << v.major << "." << v.minor;
    EXPECT_EQ(reported.minor, v.reported_minor) << v.major << "." << v.minor;
  }
  // Only the low 16 bits of the build count.
  EXPECT_EQ(sys::OsClassFor(5, 0xF0000000u | 22000u), "win11");
  // As a whole this build is 65636, well above 22000; its low 16 bits are 100, hence "win10".
  EXPECT_EQ(sys::OsClassFor(5, 0x00010000u | 100u), "win10");
}

TEST(SystemInfoTest, Bitness) {
  EXPECT_EQ(sys::OsBitsFor(9), 64);   // x64
  EXPECT_EQ(sys::OsBitsFor(6), 64);   // Itanium
  EXPECT_EQ(sys::OsBitsFor(0), 32);   // x86
  EXPECT_EQ(sys::OsBitsFor(12), 32);  // ARM64
  EXPECT_EQ(sys::GetOsBits(), 64);    // wine64 presents x64
}

TEST(SystemInfoTest, TextFormats) {
  // The milliseconds follow a space, not a dot, and are padded to three digits: 7 becomes 007.
  EXPECT_EQ(sys::FormatLocalTimeFor(2025, 6, 20, 8, 57, 30, 7), "2025-06-20 08:57:30 007");
  EXPECT_EQ(sys::FormatLocalTimeFor(2024, 12, 31, 0, 0, 0, 999), "2024-12-31 00:00:00 999");
  EXPECT_TRUE(std::regex_match(sys::FormatLocalTime(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3})")));
  const unsigned char data4[8] = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
  // The third group is in lower case and the others in upper case: the same 0xABCD prints as ABCD,
  // then abcd. The first two bytes of data4 form the fourth group, the other six the last.
  EXPECT_EQ(sys::FormatGuid(0xDEADBEEF, 0xABCD, 0xABCD, data4),
            "{DEADBEEF-ABCD-abcd-ABCD-EF0123456789}");
  EXPECT_TRUE(std::regex_match(
      sys::NewGuidText(),
      std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")));
  EXPECT_NE(sys::NewGuidText(), sys::NewGuidText());
}

TEST(SystemInfoTest, FileVersion) {
  // The test program has no version resource.
  EXPECT_EQ(sys::GetOwnFileVersion(), "");
  EXPECT_TRUE(std::regex_match(sys::FileVersionOf(L"C:\\windows\\system32\\kernel32.dll"),
                               std::regex(R"(\d+\.\d+\.\d+\.\d+)")));
  // A file that cannot be found gives empty text, the same answer as a file without a version
  // resource.
  EXPECT_EQ(sys::FileVersionOf(L"C:\\no\\such\\file.exe"), "");
}

}  // namespace
