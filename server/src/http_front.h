// The collector's own HTTP/1.1 front (plain or TLS): GET requests with a whole
// request head of at most 8 KB read under one deadline, keep-alive, a fixed
// pool of connection threads. Nothing a client sends is kept beyond that
// limit, and a half-sent request gets an answer (408) when its time is up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace collector {

struct HttpRequest {
  std::string method, target, path, query;     // query: after '?', still encoded
  std::map<std::string, std::string> headers;  // names in lower case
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
};

struct HttpFrontOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  int threads = 64;
  int read_timeout_ms = 5000;  // for a whole request, from its first byte
  int idle_timeout_ms = 5000;  // between requests of a kept-alive connection
  size_t max_request_bytes = 8192;
  std::string tls_cert, tls_key;  // PEM files; empty: plain HTTP
};

class HttpFront {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

  HttpFront(HttpFrontOptions options, Handler handler);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  bool Bind(std::string* error);  // listens; port() is then the bound port
  int port() const { return port_; }
  void Run();   // serves until Stop
  void Stop();  // from any thread

 private:
  struct Tls;
  void Serve(int fd);
  void Worker();

  HttpFrontOptions options_;
  Handler handler_;
  std::unique_ptr<Tls> tls_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<int> waiting_;
  std::vector<std::thread> workers_;
};

const char* StatusText(int status);

}  // namespace collector
