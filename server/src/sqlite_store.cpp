/*
 * Stores reports in one SQLite file and keeps the counts of distinct machines up to date as they
 * arrive. Writes use one connection: WriteBatch opens a transaction, InsertReport takes each
 * report through up to three tables, the counters follow, then the commit; a failure after the
 * start goes to Rollback. Reads use a second, read-only connection under a mutex, so in WAL mode
 * they see the last committed state while a batch is being written. Open prepares the statements
 * once, and has to succeed before the other methods are used.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace collector {
namespace {

// The primary keys do the deduplication: `reports` drops a repeated (mac, node, time),
// `funnel_machines` holds a machine once per cell. `funnel.machines` is the running count of those
// rows, so the dashboard query need not count them; the two tables must change in the same
// transaction.
constexpr char kSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS reports (
  mac TEXT NOT NULL, node TEXT NOT NULL, time INTEGER NOT NULL,
  appid TEXT NOT NULL, appver TEXT NOT NULL, fathernode TEXT NOT NULL,
  pos TEXT NOT NULL, bdvid TEXT NOT NULL, sign TEXT NOT NULL,
  day TEXT NOT NULL, received INTEGER NOT NULL,
  PRIMARY KEY (mac, node, time)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS funnel_machines (
  day TEXT NOT NULL, pos TEXT NOT NULL, bdvid TEXT NOT NULL, node TEXT NOT NULL,
  mac TEXT NOT NULL,
  PRIMARY KEY (day, pos, bdvid, node, mac)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS funnel (
  day TEXT NOT NULL, pos TEXT NOT NULL, bdvid TEXT NOT NULL, node TEXT NOT NULL,
  machines INTEGER NOT NULL,
  PRIMARY KEY (day, pos, bdvid, node)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS counters (
  name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
)SQL";

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

std::string ErrorOf(sqlite3* db, const char* what) {
  return std::string(what) + ": " + sqlite3_errmsg(db);
}

// For SQL without parameters or wanted rows. The error starts with at most 40 characters of the
// SQL, to show which command failed.
bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = std::string(sql).substr(0, 40) + ": " + (message != nullptr ? message : "?");
  sqlite3_free(message);
  return false;
}

Db OpenDb(const std::string& path, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  // NOMUTEX leaves the connection without a lock of its own, so callers must not use it from two
  // threads at once.
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the check, because a failed open usually still returns a handle that has to be
  // closed.
  Db db(raw);
  if (rc != SQLITE_OK) {
    *error = raw != nullptr ? ErrorOf(raw, "open") : "open: out of memory";
    return nullptr;
  }
  // Wait up to 5 seconds for another connection's lock before reporting busy.
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

Stmt Prepare(sqlite3* db, const char* sql, std::string* error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
    *error = ErrorOf(db, "prepare");
    return nullptr;
  }
  return Stmt(raw);
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so `text` must outlive the step
// that uses it. Passing a temporary would leave the statement reading freed memory. Indexes start
// at 1.
void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  // The length comes from SQLite, so a zero byte inside the text doesn't cut it short; NULL
  // becomes an empty string.
  return text != nullptr ? std::string(text, sqlite3_column_bytes(stmt, column)) : std::string();
}

class SqliteStore : public Store {
 public:
  bool Open(const std::string& path, bool sync_each_commit, std::string* error) {
    // The writer comes first: it creates the file and tables, which the read-only connection needs
    // to open and to prepare its queries.
    writer_ = OpenDb(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!writer_) return false;
    // FULL: a commit is on disk before its reports are acknowledged. NORMAL
    // syncs at checkpoints only; a killed process still loses nothing committed.
    const char* sync = sync_each_commit ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                        : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
    // The machines' index takes random inserts; a larger page cache keeps them in memory.
    if (!Exec(writer_.get(), sync, error) ||
        !Exec(writer_.get(), "PRAGMA cache_size=-131072;", error) ||
        !Exec(writer_.get(), kSchema, error)) {
      return false;
    }
    insert_report_ = Prepare(writer_.get(),
                             "INSERT OR IGNORE INTO reports VALUES (?,?,?,?,?,?,?,?,?,?,?)", error);
    insert_machine_ =
        Prepare(writer_.get(), "INSERT OR IGNORE INTO funnel_machines VALUES (?,?,?,?,?)", error);
    // The first machine of a cell inserts the row with 1; each later one adds 1 to it.
    bump_funnel_ = Prepare(writer_.get(),
                           "INSERT INTO funnel VALUES (?,?,?,?,1) ON CONFLICT (day,pos,bdvid,node)"
                           " DO UPDATE SET machines = funnel.machines + 1",
                           error);
    bump_counter_ = Prepare(writer_.get(),
                            "INSERT INTO counters VALUES (?,?) ON CONFLICT (name)"
                            " DO UPDATE SET value = counters.value + excluded.value",
                            error);
    // Checked together, so after several failures `error` holds the last one.
    if (!insert_report_ || !insert_machine_ || !bump_funnel_ || !bump_counter_) return false;
    reader_ = OpenDb(path, SQLITE_OPEN_READONLY, error);
    if (!reader_) return false;
    read_funnel_ = Prepare(reader_.get(),
                           "SELECT day, pos, bdvid, node, machines FROM funnel"
                           " WHERE day >= ? AND day <= ? ORDER BY day DESC, pos, bdvid, node",
                           error);
    read_counters_ = Prepare(reader_.get(), "SELECT name, value FROM counters", error);
    return read_funnel_ && read_counters_;
  }

  BatchResult WriteBatch(const std::vector<StoredReport>& reports,
                         const Counters& counter_deltas) override {
    BatchResult result;
    sqlite3* db = writer_.get();
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the batch.
    if (!Exec(db, "BEGIN IMMEDIATE", &result.error)) return result;
    result.is_new.reserve(reports.size());
    int64_t stored = 0;
    for (const StoredReport& r : reports) {
      int is_new = 0;
      if (!InsertReport(r, &is_new, &result.error)) return Rollback(std::move(result));
      result.is_new.push_back(is_new != 0);
      stored += is_new;
    }
    // Five reports of which three are new add 3 to "stored" and 2 to "repeats", on top of the
    // caller's increments. An empty batch still writes the caller's counters.
    Counters deltas = counter_deltas;
    if (stored > 0) deltas["stored"] += stored;
    if (reports.size() > static_cast<size_t>(stored)) {
      deltas["repeats"] += static_cast<int64_t>(reports.size()) - stored;
    }
    for (const auto& [name, delta] : deltas) {
      if (delta == 0) continue;
      sqlite3_stmt* s = bump_counter_.get();
      sqlite3_reset(s);
      BindText(s, 1, name);
      sqlite3_bind_int64(s, 2, delta);
      if (sqlite3_step(s) != SQLITE_DONE) {
        result.error = ErrorOf(db, "counter");
        return Rollback(std::move(result));
      }
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back too.
    if (!Exec(db, "COMMIT", &result.error)) return Rollback(std::move(result));
    result.ok = true;
    return result;
  }

  bool ReadFunnel(const std::string& from_day, const std::string& to_day,
                  std::vector<FunnelCell>* cells, std::string* error) override {
    std::lock_guard<std::mutex> lock(read_mutex_);
    sqlite3_stmt* s = read_funnel_.get();
    sqlite3_reset(s);
    // The upper default sorts after every real day, while an empty `from` already sorts before
    // them. Both are locals because the bound pointers must stay valid through the loop.
    const std::string from = from_day, to = to_day.empty() ? "9999-99-99" : to_day;
    BindText(s, 1, from);
    BindText(s, 2, to);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      cells->push_back({ColumnText(s, 0), ColumnText(s, 1), ColumnText(s, 2), ColumnText(s, 3),
                        sqlite3_column_int64(s, 4)});
    }
    // Ends the read transaction; left open, it would pin an old snapshot and keep checkpoints from
    // resetting the WAL. Rows read before an error stay in `cells`.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
      *error = ErrorOf(reader_.get(), "funnel");
      return false;
    }
    return true;
  }

  bool ReadCounters(Counters* counters, std::string* error) override {
    std::lock_guard<std::mutex> lock(read_mutex_);
    sqlite3_stmt* s = read_counters_.get();
    sqlite3_reset(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      (*counters)[ColumnText(s, 0)] = sqlite3_column_int64(s, 1);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
      *error = ErrorOf(reader_.get(), "counters");
      return false;
    }
    return true;
  }

 private:
  // For writer statements that return no rows, so SQLITE_DONE is the one success.
  bool Step(sqlite3_stmt* s, const char* what, std::string* error) {
    if (sqlite3_step(s) == SQLITE_DONE) return true;
    *error = ErrorOf(writer_.get(), what);
    return false;
  }

  // Each insert decides whether the next one runs. A machine sending the same node at two times on
  // one day, with equal pos and bdvid, gets two report rows but adds 1 to the funnel cell.
  // `is_new` speaks of the report row alone.
  bool InsertReport(const StoredReport& r, int* is_new, std::string* error) {
    sqlite3* db = writer_.get();
    sqlite3_stmt* s = insert_report_.get();
    sqlite3_reset(s);
    BindText(s, 1, r.mac);
    BindText(s, 2, r.node);
    sqlite3_bind_int64(s, 3, r.time);
    BindText(s, 4, r.appid);
    BindText(s, 5, r.appver);
    BindText(s, 6, r.fathernode);
    BindText(s, 7, r.pos);
    BindText(s, 8, r.bdvid);
    BindText(s, 9, r.sign);
    BindText(s, 10, r.day);
    sqlite3_bind_int64(s, 11, r.received);
    if (!Step(s, "report", error)) return false;
    *is_new = sqlite3_changes(db);
    // OR IGNORE also ends in SQLITE_DONE for a repeat; only the change count, 0 instead of 1,
    // tells them apart. It must be read before the next statement runs.
    if (*is_new == 0) return true;

    s = insert_machine_.get();
    sqlite3_reset(s);
    BindText(s, 1, r.day);
    BindText(s, 2, r.pos);
    BindText(s, 3, r.bdvid);
    BindText(s, 4, r.node);
    BindText(s, 5, r.mac);
    if (!Step(s, "machine", error)) return false;
    if (sqlite3_changes(db) == 0) return true;  // this machine already counted that day

    s = bump_funnel_.get();
    sqlite3_reset(s);
    BindText(s, 1, r.day);
    BindText(s, 2, r.pos);
    BindText(s, 3, r.bdvid);
    BindText(s, 4, r.node);
    return Step(s, "funnel", error);
  }

  // Keeps the error that caused the rollback and discards its own. The flags are cleared because
  // rows already marked new are gone again.
  BatchResult Rollback(BatchResult result) {
    std::string ignored;
    for (sqlite3_stmt* s :
         {insert_report_.get(), insert_machine_.get(), bump_funnel_.get(), bump_counter_.get()}) {
      sqlite3_reset(s);
    }
    // SQLite ends the transaction itself on some errors, such as a full disk; a second ROLLBACK
    // would then fail.
    if (!sqlite3_get_autocommit(writer_.get())) Exec(writer_.get(), "ROLLBACK", &ignored);
    result.ok = false;
    result.is_new.clear();
    return result;
  }

  // Members are destroyed in reverse order, so statements declared after their connection are
  // finalized before it closes.
  Db writer_;
  Stmt insert_report_, insert_machine_, bump_funnel_, bump_counter_;
  // Guards the reader and its two statements. The writer side has no lock: calls to WriteBatch
  // must not overlap.
  std::mutex read_mutex_;
  Db reader_;
  Stmt read_funnel_, read_counters_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool sync_each_commit,
                                       std::string* error) {
  auto store = std::make_unique<SqliteStore>();
  if (!store->Open(path, sync_each_commit, error)) return nullptr;
  return store;
}

}  // namespace collector
