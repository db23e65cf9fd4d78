#include "http_front.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "percent_text.h"

namespace collector {

using Clock = std::chrono::steady_clock;

struct HttpFront::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

namespace {

constexpr size_t kMaxWaiting = 4096;  // accepted connections waiting for a thread
constexpr int kMaxRequestsPerConnection = 1000;
constexpr auto kSlice = std::chrono::milliseconds(250);  // how often a wait looks at Stop

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) {
      return false;
    }
  }
  return true;
}

// The request line and headers; false for anything that is not HTTP/1.x.
bool ParseHead(const std::string& head, HttpRequest* req, bool* http10) {
  size_t at = head.find("\r\n");
  const std::string line = head.substr(0, at);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  req->method = line.substr(0, sp1);
  req->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = line.substr(sp2 + 1);
  if (!IsToken(req->method) || req->target.empty() || req->target[0] != '/') return false;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  *http10 = version == "HTTP/1.0";
  for (const char c : req->target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  const size_t mark = req->target.find('?');
  req->path = req->target.substr(0, mark);
  req->query = mark == std::string::npos ? std::string() : req->target.substr(mark + 1);
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string field =
        head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    at = next;
    const size_t colon = field.find(':');
    if (colon == std::string::npos || !IsToken(field.substr(0, colon))) return false;
    std::string value = Trim(field.substr(colon + 1));
    for (const char c : value) {
      if (c == '\0' || c == '\n' || c == '\r') return false;
    }
    std::string& slot = req->headers[Lower(field.substr(0, colon))];
    slot = slot.empty() ? value : slot + "," + value;
  }
  return true;
}

// One connection: the socket (non-blocking) and, with TLS, its session.
class Connection {
 public:
  Connection(int fd, SSL* ssl, const std::atomic<bool>& stopping)
      : fd_(fd), ssl_(ssl), stopping_(stopping) {}
  ~Connection() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);  // one try, no wait: the peer may be gone
      SSL_free(ssl_);
    }
    close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Handshake(Clock::time_point deadline) {
    while (true) {
      const int rc = SSL_accept(ssl_);
      if (rc == 1) return true;
      if (!WaitFor(SSL_get_error(ssl_, rc), deadline)) return false;
    }
  }

  // Bytes read (> 0), 0 when the peer closed, -1 at the deadline, -2 on an error or Stop.
  int Read(char* buffer, size_t size, Clock::time_point deadline) {
    while (true) {
      if (ssl_ != nullptr) {
        const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
        if (n > 0) return n;
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return -2;
        const int waited = Wait(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, deadline);
        if (waited <= 0) return waited == 0 ? -1 : -2;
      } else {
        const ssize_t n = recv(fd_, buffer, size, 0);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -2;
        const int waited = Wait(POLLIN, deadline);
        if (waited <= 0) return waited == 0 ? -1 : -2;
      }
    }
  }

  bool WriteAll(const std::string& data, Clock::time_point deadline) {
    size_t done = 0;
    while (done < data.size()) {
      if (ssl_ != nullptr) {
        const int n = SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
        if (n > 0) {
          done += static_cast<size_t>(n);
          continue;
        }
        if (!WaitFor(SSL_get_error(ssl_, n), deadline)) return false;
      } else {
        const ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
          done += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (Wait(POLLOUT, deadline) <= 0) return false;
      }
    }
    return true;
  }

 private:
  bool WaitFor(int ssl_error, Clock::time_point deadline) {
    if (ssl_error == SSL_ERROR_WANT_READ) return Wait(POLLIN, deadline) > 0;
    if (ssl_error == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, deadline) > 0;
    ERR_clear_error();
    return false;
  }

  // 1 when ready, 0 at the deadline, -1 on Stop or an error.
  int Wait(short events, Clock::time_point deadline) {
    while (true) {
      if (stopping_) return -1;
      const auto now = Clock::now();
      if (now >= deadline) return 0;
      const auto slice = std::min<Clock::duration>(deadline - now, kSlice);
      pollfd p{fd_, events, 0};
      const int rc =
          poll(&p, 1,
               static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(slice).count() + 1));
      if (rc > 0) return 1;
      if (rc < 0 && errno != EINTR) return -1;
    }
  }

  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
};

std::string ResponseText(const HttpResponse& res, bool keep_alive, bool head_only) {
  std::string text = "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) +
                     "\r\nContent-Type: " + res.content_type +
                     "\r\nContent-Length: " + std::to_string(res.body.size()) + "\r\n";
  for (const auto& [name, value] : res.headers) text += name + ": " + value + "\r\n";
  text += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!head_only) text += res.body;
  return text;
}

HttpResponse ErrorResponse(int status) {
  HttpResponse res;
  res.status = status;
  res.body = "{\"code\":" + std::to_string(status) + "}";
  return res;
}

}  // namespace

std::string HttpRequest::Header(const std::string& lower_name) const {
  const auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

bool HttpRequest::HasParam(const std::string& name) const {
  size_t at = 0;
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, end - at);
    if (PercentDecode(pair.substr(0, pair.find('=')), true) == name) return true;
    at = end + 1;
  }
  return false;
}

std::string HttpRequest::Param(const std::string& name) const {
  size_t at = 0;
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq), true) == name) {
      return eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    }
    at = end + 1;
  }
  return std::string();
}

const char* StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

HttpFront::HttpFront(HttpFrontOptions options, Handler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {}

HttpFront::~HttpFront() {
  Stop();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  for (const int fd : waiting_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
}

bool HttpFront::Bind(std::string* error) {
  if (!options_.tls_cert.empty()) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (tls_->ctx == nullptr || SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(tls_->ctx, options_.tls_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->ctx, options_.tls_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls_->ctx) != 1) {
      *error = "cannot load the TLS certificate or key";
      return false;
    }
    SSL_CTX_set_mode(tls_->ctx,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options_.port);
  if (getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    *error = "cannot resolve " + options_.host;
    return false;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  listen_fd_ = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  const int yes = 1;
  if (listen_fd_ < 0 || setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
      bind(listen_fd_, found->ai_addr, found->ai_addrlen) != 0 || listen(listen_fd_, 1024) != 0) {
    *error = "cannot listen on " + options_.host + ":" + port + ": " + std::strerror(errno);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof(bound);
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return true;
}

void HttpFront::Run() {
  for (int i = 0; i < options_.threads; ++i) workers_.emplace_back([this] { Worker(); });
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: leave the rest in the backlog for a moment.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(kSlice);
      continue;
    }
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.size() >= kMaxWaiting) {
      close(fd);
      continue;
    }
    waiting_.push_back(fd);
    ready_.notify_one();
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void HttpFront::Stop() {
  stopping_ = true;
  ready_.notify_all();
}

void HttpFront::Worker() {
  while (true) {
    int fd = -1;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      fd = waiting_.front();
      waiting_.pop_front();
    }
    Serve(fd);
  }
}

void HttpFront::Serve(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_->ctx);
    if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
      SSL_free(ssl);
      close(fd);
      return;
    }
  }
  Connection conn(fd, ssl, stopping_);
  const auto read_timeout = std::chrono::milliseconds(options_.read_timeout_ms);
  if (ssl != nullptr && !conn.Handshake(Clock::now() + read_timeout)) return;

  const size_t max = options_.max_request_bytes;
  std::string buffer;
  char chunk[4096];
  auto respond = [&](const HttpResponse& res, bool keep_alive, bool head_only) {
    return conn.WriteAll(ResponseText(res, keep_alive, head_only), Clock::now() + read_timeout);
  };
  for (int served = 0; served < kMaxRequestsPerConnection && !stopping_; ++served) {
    if (buffer.empty()) {
      const int n = conn.Read(chunk, sizeof(chunk),
                              Clock::now() + std::chrono::milliseconds(options_.idle_timeout_ms));
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    // The whole request, from its first byte, within one read time-out.
    const auto deadline = Clock::now() + read_timeout;
    size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos && buffer.size() <= max) {
      const int n = conn.Read(chunk, sizeof(chunk), deadline);
      if (n == -1) {
        respond(ErrorResponse(408), false, false);
        return;
      }
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    if (head_end == std::string::npos || head_end + 4 > max) {
      const size_t line_end = buffer.find("\r\n");
      respond(ErrorResponse(line_end == std::string::npos || line_end > max ? 414 : 431), false,
              false);
      return;
    }
    HttpRequest req;
    bool http10 = false;
    if (!ParseHead(buffer.substr(0, head_end), &req, &http10)) {
      respond(ErrorResponse(400), false, false);
      return;
    }
    if (!req.Header("transfer-encoding").empty()) {
      respond(ErrorResponse(501), false, false);
      return;
    }
    size_t body = 0;
    const std::string length = req.Header("content-length");
    if (!length.empty()) {
      if (length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos) {
        respond(ErrorResponse(400), false, false);
        return;
      }
      body = static_cast<size_t>(std::stoul(length));
    }
    const size_t total = head_end + 4 + body;
    if (total > max) {
      respond(ErrorResponse(413), false, false);
      return;
    }
    while (buffer.size() < total) {
      const int n = conn.Read(chunk, std::min(sizeof(chunk), total - buffer.size()), deadline);
      if (n == -1) {
        respond(ErrorResponse(408), false, false);
        return;
      }
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    buffer.erase(0, total);

    const std::string connection = Lower(req.Header("connection"));
    // The last request a connection may carry says so, rather than finding it closed.
    const bool keep_alive = (http10 ? connection == "keep-alive" : connection != "close") &&
                            served + 1 < kMaxRequestsPerConnection;
    HttpResponse res;
    if (req.method != "GET" && req.method != "HEAD") {
      res = ErrorResponse(405);
    } else {
      try {
        handler_(req, res);
      } catch (...) {
        res = ErrorResponse(500);
      }
    }
    if (!respond(res, keep_alive, req.method == "HEAD") || !keep_alive) return;
  }
}

}  // namespace collector
