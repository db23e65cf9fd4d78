#include "funnel.h"

#include "dashboard_page.h"
#include "funnel_csv.h"
#include "gtest/gtest.h"

namespace {

std::vector<collector::FunnelCell> Cells() {
  return {{"2026-12-01", "web01", "778", "inst", 200},
          {"2026-12-01", "web01", "778", "install", 50},
          {"2026-12-01", "web01", "778", "succeed", 45},
          {"2026-12-01", "web01", "778", "error", 5},
          {"2026-12-01", "web01", "778", "iclose", 20},
          {"2026-12-01", "web01", "778", "other", 99},  // not a funnel step
          {"2026-12-02", "=cmd|' /C calc'!A0", "<b>x</b>", "inst", 3},
          {"2026-12-01", "a,b", "q\"x", "install", 4}};
}

TEST(FunnelTest, PivotsCellsIntoRowsWithRates) {
  const auto rows = collector::BuildFunnelRows(Cells());
  // Eight cells give three rows, one per (day, pos, bdvid); "other" adds neither a row nor a
  // column.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].day, "2026-12-02");  // newest first
  EXPECT_EQ(rows[1].pos, "a,b");
  const collector::FunnelRow& web = rows[2];
  EXPECT_EQ(web.machines, (std::array<int64_t, 5>{200, 50, 45, 5, 20}));
  // In order 50/200, 45/50, 5/50 and 20/200: the first and last divide by "inst", the middle two
  // by "install".
  const char* rates[] = {"25.0%", "90.0%", "10.0%", "10.0%"};
  for (size_t i = 0; i < collector::kFunnelRates.size(); ++i) {
    EXPECT_EQ(collector::RateText(web, collector::kFunnelRates[i]), rates[i]);
  }
  // Nobody started in that channel: no rate rather than a division by zero.
  EXPECT_EQ(collector::RateText(rows[1], collector::kFunnelRates[0]), "-");
  EXPECT_EQ(collector::SumRows(rows).machines[0], 203);
}

TEST(FunnelTest, ChannelNamesAreDataInThePageAndTheCsv) {
  collector::DashboardView view;
  view.rows = collector::BuildFunnelRows(Cells());
  const std::string page = collector::DashboardPage(view);
  EXPECT_EQ(page.find("<b>x</b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("启动"), std::string::npos);

  const std::string csv = collector::FunnelCsv(view.rows);
  EXPECT_NE(csv.find("\r\n\"2026-12-02\",\"'=cmd|' /C calc'!A0\",\"<b>x</b>\",3,0,0,0,0,0.0%,-,-,"
                     "0.0%\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\n\"2026-12-01\",\"a,b\",\"q\"\"x\",0,4,0,0,0,-,0.0%,0.0%,-\r\n"),
            std::string::npos)
      << csv;
}

TEST(FunnelTest, CsvQuotesTextCellsAndDisarmsFormulasWhereverACellCanStart) {
  struct Case {
    const char* pos;
    const char* cell;
  };
  const Case cases[] = {
      {"web01", "\"web01\""},
      {"", "\"\""},
      {"=1+2", "\"'=1+2\""},
      {"+1", "\"'+1\""},
      {"-1", "\"'-1\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\t=1", "\"'\t'=1\""},
      {"\r=1", "\"'\r'=1\""},
      {"a;=HYPERLINK(\"x\")", "\"a;'=HYPERLINK(\"\"x\"\")\""},  // split again at ; by many locales
      {"a,-1;+2", "\"a,'-1;'+2\""},
      {"a;\"=1", "\"a;\"\"'=1\""},  // a quote may open the split cell
      {"a\n@x", "\"a\n'@x\""},
      {"a=b-c@d", "\"a=b-c@d\""},  // inside a cell these are text
      {"a; =1", "\"a; =1\""},
      {"中文;=1", "\"中文;'=1\""},
  };
  for (const Case& c : cases) {
    collector::FunnelRow row;
    row.day = "2026-12-01";
    row.pos = c.pos;
    row.bdvid = "-";  // a lone minus is a text cell too
    row.machines = {4, 2, 1, 1, -1};  // numbers stay as they are, a negative one too
    const std::string csv = collector::FunnelCsv({row});
    const std::string line = "\r\n\"2026-12-01\"," + std::string(c.cell) +
                             ",\"'-\",4,2,1,1,-1,50.0%,50.0%,50.0%,-25.0%\r\n";
    EXPECT_NE(csv.find(line), std::string::npos) << c.pos << "\n" << csv;
  }
}

}  // namespace
