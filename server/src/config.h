// The collector's settings: a small "key = value" file and/or --key=value flags
// (flags win). Secrets stay out of both: the signing text is read from a file
// and the dashboard token is given as its SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace collector {

struct Config {
  std::string listen = "127.0.0.1:18444";  // host:port; port 0 picks a free one
  std::string tls_cert, tls_key;           // both set: HTTPS; both empty: plain HTTP
  std::string sign_text_file;              // holds the report signing text
  std::string sign_text;                   // read from sign_text_file
  std::string database = "collector.db";   // SQLite path or PostgreSQL connection string
  std::string dashboard_user = "admin";
  std::string dashboard_token_sha256;  // hex; no token: the dashboard stays shut
  std::string port_file;               // created with the bound port once listening
  std::string ops_listen;              // host:port for /healthz and /metrics; empty: on listen
  bool sqlite_sync_full = true;        // "sqlite_sync = normal": no fsync per commit
  int threads = 0;                     // event-loop threads; 0: one per core
  int64_t max_skew_seconds = 86400;
  int day_offset_minutes = 480;  // the dashboard's days are China Standard Time
  int read_timeout_ms = 5000;         // a whole request from its first byte; an answer's sending
  int idle_timeout_ms = 5000;         // for the first byte of a request
  int tls_handshake_timeout_ms = 5000;
  int max_connections = 20000;        // reached: the longest-idle connection is closed
  int max_connections_per_address = 1000;  // many installers share an address behind NAT
  int max_requests_per_connection = 1000;
  int connection_lifetime_seconds = 300;
  int commit_wait_ms = 10000;
  size_t max_batch = 1000;
  size_t pg_writers = 2;  // PostgreSQL connections that write batches at the same time
};

// Reads --config=FILE (if given) and then the other flags; loads the signing text.
bool LoadConfig(int argc, char** argv, Config* config, std::string* error);

}  // namespace collector
