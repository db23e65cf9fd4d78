// The report collector: receives the installers' usage reports, checks and
// stores them, and shows the install funnel.
//   collector --config=FILE [--key=value ...]
//   collector --hash-token < token-file      prints the SHA-256 for dashboard_token_sha256
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "collector_server.h"
#include "config.h"
#include "digest_hex.h"
#include "store.h"

namespace {

// The port for whoever started us, in a file that appears whole and is never
// one that was there before (nor reached through a symbolic link).
bool WritePortFile(const std::string& path, int port, std::string* error) {
  const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = std::to_string(port) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  // link() never replaces what is there, and does not follow a link at the new name.
  const bool linked = written && link(temp.c_str(), path.c_str()) == 0;
  if (!linked) *error = "cannot create " + path + ": " + std::strerror(errno);
  unlink(temp.c_str());
  return linked;
}

// Each connection is a descriptor: the soft limit goes up to the hard one.
void RaiseDescriptorLimit(int wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t target = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
  if (limit.rlim_cur < target) {
    limit.rlim_cur = target;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < static_cast<rlim_t>(wanted)) {
    std::fprintf(stderr, "collector: only %llu descriptors allowed; max_connections may not be "
                 "reached\n", static_cast<unsigned long long>(limit.rlim_cur));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--hash-token") {
    std::string token;
    std::getline(std::cin, token);
    std::cout << collector::Sha256Hex(token) << "\n";
    return 0;
  }
  collector::Config config;
  std::string error;
  if (!collector::LoadConfig(argc, argv, &config, &error)) {
    std::fprintf(stderr, "collector: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<collector::Store> store =
      collector::OpenStore(config.database, config.sqlite_sync_full, &error, config.pg_writers);
  if (!store) {
    std::fprintf(stderr, "collector: database: %s\n", error.c_str());
    return 1;
  }

  // SIGINT and SIGTERM end the serving loop; the writer then finishes its batch.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  RaiseDescriptorLimit(config.max_connections + 256);
  const bool tls = !config.tls_cert.empty();
  const std::string port_file = config.port_file;
  const std::string shown_database =
      collector::IsPostgresConnection(config.database) ? "PostgreSQL" : config.database;
  collector::CollectorServer server(std::move(config), std::move(store));
  if (!server.Bind(&error)) {
    std::fprintf(stderr, "collector: %s\n", error.c_str());
    return 1;
  }
  if (!port_file.empty() && !WritePortFile(port_file, server.port(), &error)) {
    std::fprintf(stderr, "collector: port_file: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "collector: %s on port %d, database %s\n", tls ? "HTTPS" : "HTTP",
               server.port(), shown_database.c_str());
  if (server.ops_port() != 0) {
    std::fprintf(stderr, "collector: /healthz and /metrics on port %d\n", server.ops_port());
  }

  std::thread waiter([&server, stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.Stop();
  });
  server.Run();
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
