// Where accepted reports live: SQLite by default, PostgreSQL when a connection
// string is set. Both keep the same tables (see schema.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace collector {

// A checked report as stored: texts in UTF-8, its day in the dashboard's zone.
struct StoredReport {
  std::string appid, mac, appver, fathernode, node, pos, bdvid, sign;
  int64_t time = 0;      // the installer's clock, seconds since 1970 UTC
  int64_t received = 0;  // the server's clock
  std::string day;       // YYYY-MM-DD
};

// Distinct machines that sent `node` on `day` through one channel (pos, bdvid).
struct FunnelCell {
  std::string day, pos, bdvid, node;
  int64_t machines = 0;
};

struct BatchResult {
  bool ok = false;
  std::string error;
  std::vector<bool> is_new;  // per report: false for a repeat of a stored one
};

using Counters = std::map<std::string, int64_t>;

class Store {
 public:
  virtual ~Store() = default;
  // One transaction: the reports (repeats dropped), their funnel cells and the
  // counter increments. All or nothing.
  virtual BatchResult WriteBatch(const std::vector<StoredReport>& reports,
                                 const Counters& counter_deltas) = 0;
  // The cells of the days from..to (inclusive, YYYY-MM-DD; empty = open).
  virtual bool ReadFunnel(const std::string& from_day, const std::string& to_day,
                          std::vector<FunnelCell>* cells, std::string* error) = 0;
  virtual bool ReadCounters(Counters* counters, std::string* error) = 0;
  // How many threads may call WriteBatch at once.
  virtual size_t parallel_writes() const { return 1; }
};

// `database`: a SQLite file path, or a libpq connection string (postgresql://...
// or "host=... dbname=..."). Creates the tables when missing. `sync_each_commit`
// (SQLite): each commit reaches the disk before it returns, so an acknowledged
// report survives a power cut too; without it only a crash of the process.
// `pg_writers` (PostgreSQL): connections that write batches at the same time.
std::unique_ptr<Store> OpenStore(const std::string& database, bool sync_each_commit,
                                 std::string* error, size_t pg_writers = 1);

bool IsPostgresConnection(const std::string& database);

}  // namespace collector
