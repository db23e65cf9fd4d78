/*
 * Checks which reports the collector accepts by signature and clock, and how it turns code page
 * 936 bytes into UTF-8. Signed() builds a report whose sign fits its own fields; the table test
 * then either shifts the time or changes something after signing, so a refusal there has a single
 * cause. The current time is a constant passed in, so the results do not depend on the day the
 * tests run.
 */
#include "report_check.h"

#include "gbk_text.h"
#include "gtest/gtest.h"

namespace {

constexpr char kSignText[] = "0123456789abcdefg";
constexpr int64_t kNow = 1700000000;

// The sign is computed last because it is taken from the fields set above it. It covers the text
// in time, not the number in unix_time, so the two are kept in step here.
collector::Report Signed(int64_t time) {
  collector::Report r;
  r.appid = "clipmorph";
  r.mac = "0123456789abcdef0123456789abcdef";
  r.node = "install";
  r.fathernode = "inst";
  r.pos = "web01";
  r.unix_time = time;
  r.time = std::to_string(time);
  r.sign = collector::ExpectedSign(r, kSignText);
  return r;
}

TEST(ReportCheckTest, SignsAppidMachineNodeTimeAndTheSigningText) {
  // md5 of "clipmorph" + mac + "install" + "1700000000" + signing text, from md5sum.
  EXPECT_EQ(Signed(kNow).sign, "2720461df311bd44ded41bea7da79d19");
}

TEST(ReportCheckTest, RefusesWrongSignaturesAndFarClocks) {
  struct Case {
    const char* what;
    // Runs after signing; nullptr leaves the report as it was signed.
    void (*change)(collector::Report*);
    int64_t time;
    collector::Verdict verdict;
  };
  const Case cases[] = {
      {"as sent", nullptr, kNow, collector::Verdict::kStore},
      {"a day behind", nullptr, kNow - 86400, collector::Verdict::kStore},
      {"a day ahead", nullptr, kNow + 86400, collector::Verdict::kStore},
      {"more than a day behind", nullptr, kNow - 86401, collector::Verdict::kTimeOff},
      {"more than a day ahead", nullptr, kNow + 86401, collector::Verdict::kTimeOff},
      {"other pos (not signed)", [](collector::Report* r) { r->pos = "x"; }, kNow,
       collector::Verdict::kStore},
      {"other node", [](collector::Report* r) { r->node = "succeed"; }, kNow,
       collector::Verdict::kBadSign},
      {"other machine", [](collector::Report* r) { r->mac[0] = 'f'; }, kNow,
       collector::Verdict::kBadSign},
      {"upper-case sign", [](collector::Report* r) { r->sign[0] = 'F'; }, kNow,
       collector::Verdict::kBadSign},
      {"empty sign", [](collector::Report* r) { r->sign.clear(); }, kNow,
       collector::Verdict::kBadSign},
      {"other time text, same number", [](collector::Report* r) { r->time = "0" + r->time; }, kNow,
       collector::Verdict::kBadSign},
  };
  for (const Case& c : cases) {
    // Signed with the shifted time, so the signature still fits and only the clock can refuse it.
    // The limit of 86400 seconds is inclusive: a report 86400 seconds off is stored, one 86401
    // seconds off is not.
    collector::Report r = Signed(c.time);
    if (c.change != nullptr) c.change(&r);
    EXPECT_EQ(collector::CheckReport(r, kSignText, kNow, 86400), c.verdict) << c.what;
  }
  // A bad signature is refused as such even when the clock is also off.
  collector::Report forged = Signed(kNow - 999999);
  // Flipping the lowest bit gives a different character whatever the digit was, so the sign cannot
  // match by luck.
  forged.sign[5] ^= 1;
  EXPECT_EQ(collector::CheckReport(forged, kSignText, kNow, 86400), collector::Verdict::kBadSign);
}

TEST(GbkTextTest, DecodesCodePage936AndReplacesWhatIsNoText) {
  struct Case {
    std::string bytes, utf8;
  };
  // The literals are split before b because a hex escape would take it in as one more digit. The
  // text with a NUL needs its length of 3, or it would end after a.
  const Case cases[] = {
      {"web01", "web01"},
      {"\xd6\xd0\xce\xc4", "中文"},
      {"\xb0\xd9\xb6\xc8_1", "百度_1"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xd6", "\xEF\xBF\xBD"},  // cut in the middle of a character
      {std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(collector::GbkToUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
