/*
 * Runs the SQLite store against a real database file in a fresh folder for each test. The tests
 * write batches of reports together with counter increments, then read the funnel and the counters
 * back. They pin what counts as a repeat, also after the file is opened again, and that a batch
 * which fails leaves neither rows nor counts.
 */
#include "sqlite_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/collector-store-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/c.db";
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the database and the two files SQLite keeps beside it
    // in WAL mode go first.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path_ + suffix).c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_, path_;
};

collector::StoredReport Report(const std::string& mac, const std::string& node, int64_t time,
                               const std::string& day, const std::string& pos = "web01") {
  collector::StoredReport r;
  r.appid = "clipmorph";
  r.mac = mac;
  r.node = node;
  r.time = time;
  r.day = day;
  r.pos = pos;
  r.bdvid = "778";
  return r;
}

TEST_F(SqliteStoreTest, DropsRepeatsAndCountsEachMachineOncePerDayChannelAndStep) {
  std::string error;
  {
    // The inner block ends this store's scope before the same file is opened again below.
    auto store = collector::OpenSqliteStore(path_, true, &error);
    ASSERT_TRUE(store) << error;
    const collector::BatchResult first = store->WriteBatch(
        {Report("m1", "inst", 100, "2026-12-01"), Report("m1", "install", 101, "2026-12-01"),
         Report("m1", "install", 150, "2026-12-01"),  // a retry: a new report, same machine
         Report("m2", "inst", 100, "2026-12-01"), Report("m2", "inst", 100, "2026-12-01"),
         Report("m3", "inst", 100, "2026-12-01", "中文")},
        {{"bad_sign", 2}});
    ASSERT_TRUE(first.ok) << first.error;
    // One flag per report, in batch order. The fifth is false because it equals the fourth, so
    // repeats are found within a batch too; the retry at 150 is new because its time differs.
    EXPECT_EQ(first.is_new, (std::vector<bool>{true, true, true, true, false, true}));
  }
  // Reopened, as after a restart: the same rows stay repeats.
  auto store = collector::OpenSqliteStore(path_, true, &error);
  ASSERT_TRUE(store) << error;
  const collector::BatchResult again = store->WriteBatch(
      {Report("m1", "inst", 100, "2026-12-01"), Report("m1", "inst", 90000, "2026-12-02")}, {});
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.is_new, (std::vector<bool>{false, true}));

  std::vector<collector::FunnelCell> cells;
  // Both ends are the same day, so the range is inclusive and m1's report of the next day stays
  // out. The two install reports of m1 count as one machine.
  ASSERT_TRUE(store->ReadFunnel("2026-12-01", "2026-12-01", &cells, &error)) << error;
  std::map<std::string, int64_t> got;
  for (const auto& c : cells) got[c.day + "/" + c.pos + "/" + c.node] = c.machines;
  EXPECT_EQ(got, (std::map<std::string, int64_t>{{"2026-12-01/web01/inst", 2},
                                                 {"2026-12-01/web01/install", 1},
                                                 {"2026-12-01/中文/inst", 1}}));
  collector::Counters counters;
  ASSERT_TRUE(store->ReadCounters(&counters, &error)) << error;
  // Five new reports from the first batch and one from the second make 6; each batch had one
  // repeat, which makes 2. The counts carry on across the reopening.
  EXPECT_EQ(counters["stored"], 6);
  EXPECT_EQ(counters["repeats"], 2);
  EXPECT_EQ(counters["bad_sign"], 2);
}

TEST_F(SqliteStoreTest, AFailedBatchLeavesNothingBehind) {
  std::string error;
  auto store = collector::OpenSqliteStore(path_, true, &error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->WriteBatch({Report("m1", "inst", 1, "2026-12-01")}, {}).ok);
  // Another connection holds the write lock past the busy time-out: the batch fails whole.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const collector::BatchResult blocked =
      store->WriteBatch({Report("m2", "inst", 1, "2026-12-01")}, {{"bad_sign", 1}});
  EXPECT_FALSE(blocked.ok);
  // Frees the lock; otherwise the next batch would be blocked as well.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  const collector::BatchResult later =
      store->WriteBatch({Report("m2", "inst", 1, "2026-12-01")}, {});
  ASSERT_TRUE(later.ok) << later.error;
  // Being new shows that the blocked batch left no row for m2.
  EXPECT_EQ(later.is_new, std::vector<bool>{true});
  collector::Counters counters;
  ASSERT_TRUE(store->ReadCounters(&counters, &error));
  EXPECT_EQ(counters["stored"], 2);
  // Asked with count, because the [] operator would add the missing key.
  EXPECT_EQ(counters.count("bad_sign"), 0u);
}

}  // namespace
