// The report collector: receives the installers' usage reports, checks and
// stores them, and shows the install funnel.
//   collector --config=FILE [--key=value ...]
//   collector --hash-token < token-file      prints the SHA-256 for dashboard_token_sha256
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "collector_server.h"
#include "config.h"
#include "digest_hex.h"
#include "store.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--hash-token") {
    std::string token;
    // getline drops the newline, so the hash covers the token alone; later lines are ignored.
    std::getline(std::cin, token);
    std::cout << collector::Sha256Hex(token) << "\n";
    return 0;
  }
  collector::Config config;
  std::string error;
  if (!collector::LoadConfig(argc, argv, &config, &error)) {
    std::fprintf(stderr, "collector: %s\n", error.c_str());
    // Exit status 2 means a bad configuration, 1 a database or listening failure.
    return 2;
  }
  std::unique_ptr<collector::Store> store =
      collector::OpenStore(config.database, config.sqlite_sync_full, &error);
  if (!store) {
    std::fprintf(stderr, "collector: database: %s\n", error.c_str());
    return 1;
  }

  // SIGINT and SIGTERM end the serving loop; the writer then finishes its batch.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads started later inherit this mask, which leaves both signals for sigwait in the waiter
  // thread. Blocking them after the server's threads exist would let a signal end the process at
  // once.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // These values are copied out because config is moved into the server below.
  const bool tls = !config.tls_cert.empty();
  const std::string port_file = config.port_file;
  // A PostgreSQL connection string may contain a password, so only the kind of database is shown.
  const std::string shown_database =
      collector::IsPostgresConnection(config.database) ? "PostgreSQL" : config.database;
  collector::CollectorServer server(std::move(config), std::move(store));
  if (!server.Bind(&error)) {
    std::fprintf(stderr, "collector: %s\n", error.c_str());
    return 1;
  }
  if (!port_file.empty()) {
    const std::string temp = port_file + ".tmp";
    // The stream is a temporary, so the file is closed before the rename and a reader of port_file
    // never sees it half written.
    std::ofstream(temp) << server.port() << "\n";
    std::rename(temp.c_str(), port_file.c_str());
  }
  std::fprintf(stderr, "collector: %s on port %d, database %s\n", tls ? "HTTPS" : "HTTP",
               server.port(), shown_database.c_str());

  std::thread waiter([&server, stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.Stop();
  });
  server.Run();
  // Wakes the waiter if Run ended without a signal; otherwise join would wait forever.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
