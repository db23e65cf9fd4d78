#include "pg_store.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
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

// The whole batch in one statement, so one round trip and one transaction: the
// reports arrive as arrays, one per column. Each table is written in its key's
// order, and funnel before counters, so that collectors sharing the database
// take their row locks in one order and never wait on each other crosswise.
// The result: the batch positions (1-based) of the reports that were new.
constexpr char kWriteBatch[] = R"SQL(
WITH batch AS (
  SELECT * FROM unnest($1::text[], $2::text[], $3::bigint[], $4::text[], $5::text[],
                       $6::text[], $7::text[], $8::text[], $9::text[], $10::text[], $11::bigint[])
    WITH ORDINALITY AS b(mac, node, time, appid, appver, fathernode, pos, bdvid, sign, day,
                         received, ord)),
firsts AS (  -- a report twice in one batch: its first copy is the one stored
  SELECT DISTINCT ON (mac, node, time) * FROM batch ORDER BY mac, node, time, ord),
r AS (
  INSERT INTO reports
  SELECT mac, node, time, appid, appver, fathernode, pos, bdvid, sign, day, received
  FROM firsts ORDER BY mac, node, time
  ON CONFLICT DO NOTHING RETURNING mac, node, time, day, pos, bdvid),
m AS (
  INSERT INTO funnel_machines
  SELECT DISTINCT day, pos, bdvid, node, mac FROM r ORDER BY day, pos, bdvid, node, mac
  ON CONFLICT DO NOTHING RETURNING day, pos, bdvid, node),
f AS (
  INSERT INTO funnel
  SELECT day, pos, bdvid, node, count(*) FROM m
  GROUP BY day, pos, bdvid, node ORDER BY day, pos, bdvid, node
  ON CONFLICT (day, pos, bdvid, node) DO UPDATE SET machines = funnel.machines + excluded.machines
  RETURNING 1),
c AS (
  INSERT INTO counters
  SELECT name, sum(delta) FROM (
      SELECT * FROM unnest($12::text[], $13::bigint[]) AS d(name, delta)
      UNION ALL SELECT 'stored', count(*) FROM r
      UNION ALL SELECT 'repeats', cardinality($1::text[]) - count(*) FROM r) AS d
  WHERE (SELECT count(*) FROM f) >= 0  -- only once the funnel is written
  GROUP BY name HAVING sum(delta) <> 0 ORDER BY name
  ON CONFLICT (name) DO UPDATE SET value = counters.value + excluded.value)
SELECT firsts.ord FROM r JOIN firsts USING (mac, node, time))SQL";

// A text[] or bigint[] parameter in PostgreSQL's array syntax: every text element
// quoted, with its quotes and backslashes escaped, so that any text is one element.
class ArrayText {
 public:
  void Add(const std::string& text) {
    Separate();
    out_ += '"';
    for (const char c : text) {
      if (c == '"' || c == '\\') out_ += '\\';
      out_ += c;
    }
    out_ += '"';
  }
  void Add(int64_t number) {
    Separate();
    out_ += std::to_string(number);
  }
  std::string Done() { return out_ + "}"; }

 private:
  void Separate() { out_ += out_.size() > 1 ? "," : ""; }
  std::string out_ = "{";
};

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

// One connection of the writers' pool, with what its last batch left to retry.
struct Writer {
  Conn conn;
  bool retryable = false;
};

class PgStore : public Store {
 public:
  bool Open(const std::string& conninfo, size_t writers, std::string* error) {
    writers_ = std::max<size_t>(1, writers);
    for (size_t i = 0; i < writers_; ++i) {
      auto writer = std::make_unique<Writer>();
      writer->conn = Connect(conninfo, error);
      if (!writer->conn) return false;
      // Several collectors may start together; the lock makes the schema step one at a time.
      if (i == 0 && (!Command(writer->conn.get(), "SELECT pg_advisory_lock(727131)", error) ||
                     !Command(writer->conn.get(), kSchema, error) ||
                     !Command(writer->conn.get(), "SELECT pg_advisory_unlock(727131)", error))) {
        return false;
      }
      if (!Prepared(writer->conn.get())) {
        *error = "prepare: " + std::string(PQerrorMessage(writer->conn.get()));
        return false;
      }
      free_.push_back(std::move(writer));
    }
    reader_ = Connect(conninfo, error);
    return reader_ != nullptr;
  }

  // The server works on a batch while the next one travels and the last one
  // commits: several writers keep it busy, as several collectors would.
  size_t parallel_writes() const override { return writers_; }

  BatchResult WriteBatch(const std::vector<StoredReport>& reports,
                         const Counters& counter_deltas) override {
    std::unique_ptr<Writer> writer = Take();
    BatchResult result = WriteWith(*writer, reports, counter_deltas);
    Give(std::move(writer));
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
  std::unique_ptr<Writer> Take() {
    std::unique_lock<std::mutex> lock(pool_mutex_);
    pool_free_.wait(lock, [&] { return !free_.empty(); });
    std::unique_ptr<Writer> writer = std::move(free_.back());
    free_.pop_back();
    return writer;
  }

  void Give(std::unique_ptr<Writer> writer) {
    {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      free_.push_back(std::move(writer));
    }
    pool_free_.notify_one();
  }

  BatchResult WriteWith(Writer& writer, const std::vector<StoredReport>& reports,
                        const Counters& counter_deltas) {
    BatchResult result;
    // A lost connection (a restarted server) is opened again for the next batch.
    PGconn* conn = writer.conn.get();
    if (PQstatus(conn) != CONNECTION_OK) {
      PQreset(conn);
      if (PQstatus(conn) != CONNECTION_OK || !Prepared(conn)) {
        result.error = std::string("reconnect: ") + PQerrorMessage(conn);
        return result;
      }
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      result = TryBatch(writer, reports, counter_deltas);
      if (result.ok || !writer.retryable) break;
    }
    return result;
  }

  static bool Prepared(PGconn* conn) {
    Result prepared(PQprepare(conn, "write_batch", kWriteBatch, 0, nullptr));
    std::string ignored;
    return Ok(prepared, conn, "prepare", &ignored);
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

  static BatchResult TryBatch(Writer& writer, const std::vector<StoredReport>& reports,
                              const Counters& counter_deltas) {
    BatchResult result;
    writer.retryable = false;
    ArrayText columns[11];
    for (const StoredReport& r : reports) {
      columns[0].Add(r.mac);
      columns[1].Add(r.node);
      columns[2].Add(r.time);
      columns[3].Add(r.appid);
      columns[4].Add(r.appver);
      columns[5].Add(r.fathernode);
      columns[6].Add(r.pos);
      columns[7].Add(r.bdvid);
      columns[8].Add(r.sign);
      columns[9].Add(r.day);
      columns[10].Add(r.received);
    }
    ArrayText names, deltas;
    for (const auto& [name, delta] : counter_deltas) {
      names.Add(name);
      deltas.Add(delta);
    }
    std::string texts[13];
    for (int i = 0; i < 11; ++i) texts[i] = columns[i].Done();
    texts[11] = names.Done();
    texts[12] = deltas.Done();
    const char* params[13];
    for (int i = 0; i < 13; ++i) params[i] = texts[i].c_str();

    // One statement outside BEGIN/COMMIT is a transaction of its own: all or nothing.
    PGconn* conn = writer.conn.get();
    Result rows(PQexecPrepared(conn, "write_batch", 13, params, nullptr, nullptr, 0));
    if (!Ok(rows, conn, "batch", &result.error)) return Fail(writer, std::move(result), rows.get());
    result.is_new.assign(reports.size(), false);
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
      const size_t position = std::strtoull(PQgetvalue(rows.get(), i, 0), nullptr, 10);
      if (position < 1 || position > reports.size()) {
        result.error = "batch: unexpected position";
        return Fail(writer, std::move(result));
      }
      result.is_new[position - 1] = true;
    }
    result.ok = true;
    return result;
  }

  static BatchResult Fail(Writer& writer, BatchResult result, PGresult* failed = nullptr) {
    if (failed != nullptr) {
      const char* state = PQresultErrorField(failed, PG_DIAG_SQLSTATE);
      // Deadlock or serialization failure: the same batch may simply be run again.
      writer.retryable = state != nullptr &&
                   (std::strcmp(state, "40P01") == 0 || std::strcmp(state, "40001") == 0);
    }
    result.ok = false;
    result.is_new.clear();
    return result;
  }

  size_t writers_ = 1;
  std::mutex pool_mutex_;
  std::condition_variable pool_free_;
  std::vector<std::unique_ptr<Writer>> free_;
  std::mutex read_mutex_;
  Conn reader_;
};

}  // namespace

std::unique_ptr<Store> OpenPgStore(const std::string& conninfo, size_t writers,
                                   std::string* error) {
  auto store = std::make_unique<PgStore>();
  if (!store->Open(conninfo, writers, error)) return nullptr;
  return store;
}

}  // namespace collector
