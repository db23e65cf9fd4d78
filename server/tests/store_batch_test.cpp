// The same batches into each store: SQLite always, PostgreSQL when
// COLLECTOR_TEST_PG holds a connection string (the PostgreSQL test starts a
// private server and runs these cases against it). Both must agree on what is
// new, on the funnel and on the counters.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "store.h"

namespace {

collector::StoredReport Report(const std::string& mac, const std::string& node, int64_t time,
                               const std::string& pos, const std::string& bdvid = "778") {
  collector::StoredReport r;
  r.appid = "clipmorph";
  r.mac = mac;
  r.node = node;
  r.time = time;
  r.day = "2026-12-01";
  r.pos = pos;
  r.bdvid = bdvid;
  r.appver = pos;  // hostile texts in the columns nothing reads back, too
  r.fathernode = bdvid;
  return r;
}

class StoreBatchTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "sqlite") {
      char folder[] = "/tmp/collector-batch-XXXXXX";
      ASSERT_NE(mkdtemp(folder), nullptr);
      folder_ = folder;
      database_ = folder_ + "/c.db";
      return;
    }
    const char* conninfo = std::getenv("COLLECTOR_TEST_PG");
    if (conninfo == nullptr) GTEST_SKIP() << "COLLECTOR_TEST_PG not set";
    database_ = conninfo;
    PGconn* conn = PQconnectdb(conninfo);
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PQclear(PQexec(conn, "DROP TABLE IF EXISTS reports, funnel_machines, funnel, counters"));
    PQfinish(conn);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((database_ + suffix).c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_, database_;
};

TEST_P(StoreBatchTest, RepeatsAndMachinesWithinAndAcrossBatchesAndTextsKeptExactly) {
  // Texts that an array literal, COPY's text format or a CSV writer could mangle.
  const std::vector<std::string> texts = {
      "a\"b", "back\\slash", "tab\there", "new\nline\r", "{br,ace}", "NULL", "\\N",
      " lead", "", "'q", "中文", "=1+2;-3"};
  std::vector<collector::StoredReport> first;
  std::vector<bool> first_new;
  for (size_t i = 0; i < texts.size(); ++i) {
    first.push_back(Report("t" + std::to_string(i), "inst", 100, texts[i], texts[i]));
    first_new.push_back(true);
  }
  const std::vector<std::pair<collector::StoredReport, bool>> more = {
      {Report("m1", "inst", 100, "web01"), true},
      {Report("m1", "inst", 100, "web02"), false},    // the same report again: its first copy counts
      {Report("m1", "inst", 160, "web01"), true},     // new report, machine already in the cell
      {Report("m1", "install", 170, "web01"), true},  // and in another step
      {Report("m2", "inst", 100, "web01"), true}};
  for (const auto& [report, is_new] : more) {
    first.push_back(report);
    first_new.push_back(is_new);
  }

  std::string error;
  {
    auto store = collector::OpenStore(database_, false, &error);
    ASSERT_TRUE(store) << error;
    const collector::BatchResult result = store->WriteBatch(first, {{"bad_sign", 2}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.is_new, first_new);
  }
  auto store = collector::OpenStore(database_, false, &error);  // as after a restart
  ASSERT_TRUE(store) << error;
  const collector::BatchResult second = store->WriteBatch(
      {Report("m1", "inst", 100, "web02"), Report("m1", "inst", 200, "web01"),
       Report("m3", "inst", 100, "web01"), Report("m3", "inst", 100, "web01")},
      {{"malformed", 1}, {"bad_sign", 1}});
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.is_new, (std::vector<bool>{false, true, true, false}));
  ASSERT_TRUE(store->WriteBatch({}, {{"time_off", 3}}).ok);  // counts alone

  std::vector<collector::FunnelCell> cells;
  ASSERT_TRUE(store->ReadFunnel("", "", &cells, &error)) << error;
  std::map<std::string, int64_t> got;
  for (const auto& c : cells) got[c.pos + "|" + c.bdvid + "|" + c.node] = c.machines;
  std::map<std::string, int64_t> want = {{"web01|778|inst", 3}, {"web01|778|install", 1}};
  for (const std::string& text : texts) want[text + "|" + text + "|inst"] = 1;
  EXPECT_EQ(got, want);

  collector::Counters counters;
  ASSERT_TRUE(store->ReadCounters(&counters, &error)) << error;
  EXPECT_EQ(counters, (collector::Counters{{"stored", static_cast<int64_t>(texts.size()) + 6},
                                           {"repeats", 3},
                                           {"bad_sign", 3},
                                           {"malformed", 1},
                                           {"time_off", 3}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreBatchTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
