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
  std::string port_file;               // written with the bound port once listening
  bool sqlite_sync_full = true;        // "sqlite_sync = normal": no fsync per commit
  int threads = 256;                   // connections served at once (each thread holds one)
  int64_t max_skew_seconds = 86400;
  int day_offset_minutes = 480;  // the dashboard's days are China Standard Time
  int read_timeout_ms = 5000;
  int commit_wait_ms = 10000;
  size_t max_batch = 1000;
};

// Reads --config=FILE (if given) and then the other flags; loads the signing text.
bool LoadConfig(int argc, char** argv, Config* config, std::string* error);

}  // namespace collector
