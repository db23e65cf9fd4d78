// The collector's HTTP/1.1 front (plain or TLS) on Boost.Beast and Boost.Asio:
// every connection is a little state in an event loop that a small pool of
// threads runs, so a client that holds a connection holds no thread. Each
// request has at most 8 KB and one deadline from its first byte; a handler
// answers whenever its work is done, from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "front_stats.h"

namespace collector {

struct HttpRequest {
  std::string method, target, path, query;     // query: after '?', still encoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::string peer;                            // the client's address
  std::string Header(const std::string& lower_name) const;
  // The first value of a query parameter, decoded ('+' is a space); empty when absent.
  std::string Param(const std::string& name) const;
  bool HasParam(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int delay_ms = 0;  // held back this long before it is sent (no thread waits for it)
};

struct HttpFrontOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  int threads = 0;                 // event-loop threads; 0: one per core
  int read_timeout_ms = 5000;      // for a whole request, from its first byte; also for an answer
  int idle_timeout_ms = 5000;      // for the first byte of a request
  int handshake_timeout_ms = 5000; // for the TLS handshake
  int answer_timeout_ms = 10000;   // for the handler's answer; then 503
  size_t max_request_bytes = 8192;
  size_t max_connections = 20000;  // reached: the longest-idle connection is closed
  size_t max_connections_per_address = 1000;
  int max_requests_per_connection = 1000;
  int connection_lifetime_ms = 300000;
  std::string tls_cert, tls_key;  // PEM files; empty: plain HTTP
  std::set<std::string> known_paths;  // counted by name; others as "other"
};

class HttpFront {
 public:
  // Called on an event-loop thread; `respond` may be called once, from any thread.
  using Respond = std::function<void(HttpResponse)>;
  using Handler = std::function<void(const HttpRequest&, Respond)>;

  HttpFront(HttpFrontOptions options, Handler handler);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  bool Bind(std::string* error);  // listens; port() is then the bound port
  int port() const;
  void Run();   // serves until Stop
  void Stop();  // from any thread
  const FrontStats& stats() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

const char* StatusText(int status);

}  // namespace collector
