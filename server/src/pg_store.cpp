/*
 * Stores reports and their funnel counts in PostgreSQL through libpq. OpenPgStore connects,
 * creates the tables and prepares the statements before it hands out a store. Writes and reads use
 * separate connections: WriteBatch runs a whole batch as one transaction on writer_, while
 * ReadFunnel and ReadCounters share reader_ under read_mutex_. TryBatch does one attempt and Abort
 * rolls it back, leaving in retryable_ whether WriteBatch may try the batch again.
 */
#include "pg_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <tuple>
#include <utility>

namespace collector {
namespace {

// Runs at every start, hence IF NOT EXISTS. The key (mac, node, time) decides what counts as a
// repeated report, and the key of funnel_machines makes a machine count once per cell.
constexpr char kSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS reports (
  mac TEXT NOT NULL, node TEXT NOT NULL, time BIGINT NOT NULL,
  appid TEXT NOT NULL, appver TEXT NOT NULL, fathernode TEXT NOT NULL,
  pos TEXT NOT NULL, bdvid TEXT NOT NULL, sign TEXT NOT NULL,
  day TEXT NOT NULL, received BIGINT NOT NULL,
  PRIMARY KEY (mac, node, time));
CREATE TABLE IF NOT EXISTS funnel_machines (
  day TEXT NOT NULL, pos TEXT NOT NULL, bdvid TEXT NOT NULL, node TEXT NOT NULL,
  mac TEXT NOT NULL,
  PRIMARY KEY (day, pos, bdvid, node, mac));
CREATE TABLE IF NOT EXISTS funnel (
  day TEXT NOT NULL, pos TEXT NOT NULL, bdvid TEXT NOT NULL, node TEXT NOT NULL,
  machines BIGINT NOT NULL,
  PRIMARY KEY (day, pos, bdvid, node));
CREATE TABLE IF NOT EXISTS counters (
  name TEXT PRIMARY KEY, value BIGINT NOT NULL);
)SQL";

// One statement per report: the row, the machine of its funnel cell and the
// cell's count, each only when the step before added something.
constexpr char kInsertReport[] = R"SQL(
WITH r AS (
  INSERT INTO reports VALUES ($1,$2,$3::bigint,$4,$5,$6,$7,$8,$9,$10,$11::bigint)
  ON CONFLICT DO NOTHING RETURNING day, pos, bdvid, node, mac),
m AS (
  INSERT INTO funnel_machines SELECT day, pos, bdvid, node, mac FROM r
  ON CONFLICT DO NOTHING RETURNING day, pos, bdvid, node),
f AS (
  INSERT INTO funnel SELECT day, pos, bdvid, node, 1 FROM m
  ON CONFLICT (day, pos, bdvid, node) DO UPDATE SET machines = funnel.machines + 1
  RETURNING 1)
SELECT (SELECT count(*) FROM r), (SELECT count(*) FROM f))SQL";

// The first delta creates the counter and later ones are added: a stored 5 and a delta of 3 give
// 8.
constexpr char kBumpCounter[] =
    "INSERT INTO counters VALUES ($1, $2::bigint) ON CONFLICT (name)"
    " DO UPDATE SET value = counters.value + excluded.value";

struct ConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;
using Result = std::unique_ptr<PGresult, ResultCloser>;

Conn Connect(const std::string& conninfo, std::string* error) {
  Conn conn(PQconnectdb(conninfo.c_str()));
  // A failed attempt still returns a connection object, which holds the message; null means out of
  // memory. The message is copied before conn closes it.
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    *error = std::string("connect: ") + (conn ? PQerrorMessage(conn.get()) : "out of memory");
    return nullptr;
  }
  return conn;
}

bool Ok(const Result& result, PGconn* conn, const char* what, std::string* error) {
  // A null result, as when libpq runs out of memory or cannot send, counts as a fatal error.
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  *error = std::string(what) + ": " + PQerrorMessage(conn);
  return false;
}

bool Command(PGconn* conn, const char* sql, std::string* error) {
  return Ok(Result(PQexec(conn, sql)), conn, sql, error);
}

// WriteBatch takes no lock around writer_ and retryable_, so it must be called by one thread at a
// time; the two read methods may be called from several.
class PgStore : public Store {
 public:
  bool Open(const std::string& conninfo, std::string* error) {
    conninfo_ = conninfo;
    writer_ = Connect(conninfo, error);
    if (!writer_) return false;
    // Several collectors may start together; the lock makes the schema step one at a time.
    if (!Command(writer_.get(), "SELECT pg_advisory_lock(727131)", error) ||
        !Command(writer_.get(), kSchema, error) ||
        !Command(writer_.get(), "SELECT pg_advisory_unlock(727131)", error)) {
      // The lock belongs to the session, so closing the connection along with the failed store
      // releases it.
      return false;
    }
    if (!Prepared()) {
      *error = "prepare: " + std::string(PQerrorMessage(writer_.get()));
      return false;
    }
    reader_ = Connect(conninfo, error);
    return reader_ != nullptr;
  }

  BatchResult WriteBatch(const std::vector<StoredReport>& reports,
                         const Counters& counter_deltas) override {
    BatchResult result;
    // A lost connection (a restarted server) is opened again for the next batch.
    if (PQstatus(writer_.get()) != CONNECTION_OK) {
      // A reset opens a new session, and prepared statements end with the old one, so they have to
      // be made again.
      PQreset(writer_.get());
      if (PQstatus(writer_.get()) != CONNECTION_OK || !Prepared()) {
        result.error = std::string("reconnect: ") + PQerrorMessage(writer_.get());
        return result;
      }
    }
    // Rows in one order in every collector, so that two batches never wait on
    // each other's funnel cells crosswise.
    std::vector<size_t> order(reports.size());
    // Indexes are sorted, not the reports, so is_new can still follow the caller's order. If the
    // second of two reports sorts first, order is {1, 0}.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const StoredReport& x = reports[a];
      const StoredReport& y = reports[b];
      return std::tie(x.day, x.pos, x.bdvid, x.node, x.mac) <
             std::tie(y.day, y.pos, y.bdvid, y.node, y.mac);
    });
    // At most three attempts. Each starts from a fresh result, and an error that is not retryable
    // ends the loop at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
      result = TryBatch(reports, order, counter_deltas);
      if (result.ok || !retryable_) break;
    }
    return result;
  }

  bool ReadFunnel(const std::string& from_day, const std::string& to_day,
                  std::vector<FunnelCell>* cells, std::string* error) override {
    std::lock_guard<std::mutex> lock(read_mutex_);
    if (!ReaderReady(error)) return false;
    // Days are compared as text, and this bound sorts after every real date written as YYYY-MM-DD,
    // so an empty to_day means no upper limit.
    const std::string to = to_day.empty() ? "9999-99-99" : to_day;
    const char* params[] = {from_day.c_str(), to.c_str()};
    Result rows(PQexecParams(reader_.get(),
                             "SELECT day, pos, bdvid, node, machines FROM funnel"
                             " WHERE day >= $1 AND day <= $2 ORDER BY day DESC, pos, bdvid, node",
                             2, nullptr, params, nullptr, nullptr, 0));
    if (!Ok(rows, reader_.get(), "funnel", error)) return false;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
      // Rows are added to whatever cells already holds.
      cells->push_back({PQgetvalue(rows.get(), i, 0), PQgetvalue(rows.get(), i, 1),
                        PQgetvalue(rows.get(), i, 2), PQgetvalue(rows.get(), i, 3),
                        std::stoll(PQgetvalue(rows.get(), i, 4))});
    }
    return true;
  }

  bool ReadCounters(Counters* counters, std::string* error) override {
    std::lock_guard<std::mutex> lock(read_mutex_);
    if (!ReaderReady(error)) return false;
    Result rows(PQexec(reader_.get(), "SELECT name, value FROM counters"));
    if (!Ok(rows, reader_.get(), "counters", error)) return false;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
      (*counters)[PQgetvalue(rows.get(), i, 0)] = std::stoll(PQgetvalue(rows.get(), i, 1));
    }
    return true;
  }

 private:
  // Parameter types are left to the server, which is why the SQL casts the numbers to bigint.
  bool Prepared() {
    Result a(PQprepare(writer_.get(), "insert_report", kInsertReport, 0, nullptr));
    Result b(PQprepare(writer_.get(), "bump_counter", kBumpCounter, 0, nullptr));
    std::string ignored;
    return Ok(a, writer_.get(), "prepare", &ignored) && Ok(b, writer_.get(), "prepare", &ignored);
  }

  // The caller holds read_mutex_. The read queries are not prepared, so a reset alone makes the
  // connection usable again.
  bool ReaderReady(std::string* error) {
    if (PQstatus(reader_.get()) == CONNECTION_OK) return true;
    PQreset(reader_.get());
    if (PQstatus(reader_.get()) == CONNECTION_OK) return true;
    *error = std::string("reconnect: ") + PQerrorMessage(reader_.get());
    return false;
  }

  BatchResult TryBatch(const std::vector<StoredReport>& reports, const std::vector<size_t>& order,
                       const Counters& counter_deltas) {
    BatchResult result;
    // Cleared first, so a deadlock in an earlier attempt cannot make a different failure look
    // retryable.
    retryable_ = false;
    PGconn* conn = writer_.get();
    if (!Command(conn, "BEGIN", &result.error)) return Abort(std::move(result));
    result.is_new.assign(reports.size(), false);
    int64_t stored = 0;
    for (const size_t index : order) {
      const StoredReport& r = reports[index];
      // Named strings, because params keeps only pointers and they must last until the statement
      // has run.
      const std::string time = std::to_string(r.time), received = std::to_string(r.received);
      const char* params[] = {r.mac.c_str(),   r.node.c_str(),   time.c_str(),
                              r.appid.c_str(), r.appver.c_str(), r.fathernode.c_str(),
                              r.pos.c_str(),   r.bdvid.c_str(),  r.sign.c_str(),
                              r.day.c_str(),   received.c_str()};
      // A known machine that reports again at another time adds a row to reports but leaves its
      // funnel cell unchanged, so the report is new while the count stays.
      Result row(PQexecPrepared(conn, "insert_report", 11, params, nullptr, nullptr, 0));
      if (!Ok(row, conn, "report", &result.error)) return Abort(std::move(result), row.get());
      // The first column is the number of report rows added, "1" or "0". When a batch holds the
      // same key twice, the second one executed sees the first and gets "0".
      const bool is_new = std::strcmp(PQgetvalue(row.get(), 0, 0), "0") != 0;
      result.is_new[index] = is_new;
      stored += is_new ? 1 : 0;
    }
    // Works on a copy, as another attempt must start from the caller's deltas. Of 10 reports with
    // 7 new, "stored" grows by 7 and "repeats" by 3, in the same transaction as the rows.
    Counters deltas = counter_deltas;
    if (stored > 0) deltas["stored"] += stored;
    const auto repeats = static_cast<int64_t>(reports.size()) - stored;
    if (repeats > 0) deltas["repeats"] += repeats;
    for (const auto& [name, delta] : deltas) {
      if (delta == 0) continue;
      const std::string value = std::to_string(delta);
      const char* params[] = {name.c_str(), value.c_str()};
      Result row(PQexecPrepared(conn, "bump_counter", 2, params, nullptr, nullptr, 0));
      if (!Ok(row, conn, "counter", &result.error)) return Abort(std::move(result), row.get());
    }
    Result commit(PQexec(conn, "COMMIT"));
    if (!Ok(commit, conn, "commit", &result.error)) return Abort(std::move(result), commit.get());
    // Set only after COMMIT has succeeded; until then the rows and the counters can still be
    // rolled back together.
    result.ok = true;
    return result;
  }

  BatchResult Abort(BatchResult result, PGresult* failed = nullptr) {
    if (failed != nullptr) {
      // The field points into the failed result, which the caller keeps alive during this call.
      const char* state = PQresultErrorField(failed, PG_DIAG_SQLSTATE);
      // Deadlock or serialization failure: the same batch may simply be run again.
      retryable_ = state != nullptr &&
                   (std::strcmp(state, "40P01") == 0 || std::strcmp(state, "40001") == 0);
    }
    if (PQstatus(writer_.get()) == CONNECTION_OK) {
      // Ends the failed transaction so that the next BEGIN starts clean. On a lost connection the
      // server drops the transaction itself.
      Result(PQexec(writer_.get(), "ROLLBACK"));
    }
    result.ok = false;
    // Nothing was stored, so the flags gathered so far no longer hold; the error text is kept.
    result.is_new.clear();
    return result;
  }

  std::string conninfo_;
  Conn writer_;
  bool retryable_ = false;
  std::mutex read_mutex_;
  Conn reader_;
};

}  // namespace

std::unique_ptr<Store> OpenPgStore(const std::string& conninfo, std::string* error) {
  auto store = std::make_unique<PgStore>();
  // A store that opened only in part is destroyed here, which closes its connections; the reason
  // stays in *error.
  if (!store->Open(conninfo, error)) return nullptr;
  return store;
}

}  // namespace collector
