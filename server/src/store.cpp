#include "store.h"

#include "pg_store.h"
#include "sqlite_store.h"

namespace collector {

bool IsPostgresConnection(const std::string& database) {
  // The key=value form has no scheme, so any '=' selects PostgreSQL; a SQLite path must not
  // contain one.
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0 ||
         database.find('=') != std::string::npos;
}

std::unique_ptr<Store> OpenStore(const std::string& database, bool sync_each_commit,
                                 std::string* error, size_t pg_writers) {
  if (IsPostgresConnection(database)) return OpenPgStore(database, pg_writers, error);
  return OpenSqliteStore(database, sync_each_commit, error);
}

}  // namespace collector
