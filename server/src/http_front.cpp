#include "http_front.h"

#include <netinet/tcp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "percent_text.h"

namespace collector {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;

namespace {

// TLS 1.2 only with forward secrecy and AEAD, in this order (ECDSA first: its
// handshake is the cheaper one, and Windows 7 has GCM only with it); TLS 1.3 as
// OpenSSL orders it.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
// Every client since Windows 7 has P-256; a client that leads with a costlier
// curve is asked again for one of these.
constexpr const char* kGroups = "X25519:P-256";

// Changes ASCII letters only, whatever the locale, which is enough for header names and the
// Connection value.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Relies on the default content type, JSON: status 408 gives the body {"code":408}.
HttpResponse ErrorResponse(int status) {
  HttpResponse res;
  res.status = status;
  res.body = "{\"code\":" + std::to_string(status) + "}";
  return res;
}

std::string ResponseText(const HttpResponse& res, bool keep_alive, bool head_only, bool tls) {
  std::string text = "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) +
                     "\r\nContent-Type: " + res.content_type +
                     "\r\nContent-Length: " + std::to_string(res.body.size()) + "\r\n";
  for (const auto& [name, value] : res.headers) text += name + ": " + value + "\r\n";
  text += "X-Content-Type-Options: nosniff\r\n";
  if (tls) text += "Strict-Transport-Security: max-age=31536000\r\n";
  text += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!head_only) text += res.body;
  return text;
}

class SessionBase;

// Open connections: how many each address has, and all of them from the
// longest idle to the most recently active, so that the total cap closes the
// idlest first.
class Registry {
 public:
  struct Entry {
    SessionBase* session;
    std::string address;
  };
  using List = std::list<Entry>;

  Registry(size_t max_total, size_t max_per_address)
      : max_total_(max_total), max_per_address_(max_per_address) {}

  // False when the address is at its cap. Otherwise listed; `evict` receives
  // the connections to close so that the total stays within its cap.
  bool Add(SessionBase* session, const std::string& address,
           std::vector<std::weak_ptr<SessionBase>>* evict);
  void Touch(SessionBase* session);
  void Remove(SessionBase* session);

 private:
  const size_t max_total_, max_per_address_;
  std::mutex mutex_;
  List lru_;
  std::unordered_map<std::string, size_t> per_address_;
};

class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  virtual ~SessionBase() = default;
  // From any thread: closes the connection on its own loop.
  virtual void Abort(CloseReason reason) = 0;

  // The registry's bookkeeping, under its lock.
  Registry::List::iterator listed;
  bool is_listed = false;
};

bool Registry::Add(SessionBase* session, const std::string& address,
                   std::vector<std::weak_ptr<SessionBase>>* evict) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t& count = per_address_[address];
  if (count >= max_per_address_) {
    if (count == 0) per_address_.erase(address);
    return false;
  }
  while (lru_.size() >= max_total_ && !lru_.empty()) {
    Entry& idlest = lru_.front();
    idlest.session->is_listed = false;
    evict->push_back(idlest.session->weak_from_this());
    auto at = per_address_.find(idlest.address);
    if (at != per_address_.end() && --at->second == 0) per_address_.erase(at);
    lru_.pop_front();
  }
  ++per_address_[address];
  session->listed = lru_.insert(lru_.end(), Entry{session, address});
  session->is_listed = true;
  return true;
}

void Registry::Touch(SessionBase* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (session->is_listed) lru_.splice(lru_.end(), lru_, session->listed);
}

void Registry::Remove(SessionBase* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!session->is_listed) return;
  session->is_listed = false;
  auto at = per_address_.find(session->listed->address);
  if (at != per_address_.end() && --at->second == 0) per_address_.erase(at);
  lru_.erase(session->listed);
}

struct Shared {
  const HttpFrontOptions& options;
  const HttpFront::Handler& handler;
  FrontStats& stats;
  Registry& registry;
  const std::atomic<bool>& stopping;
  ssl::context* tls;  // null: plain HTTP
};

// What a connection is waiting for, so that its one timer knows what ran out.
enum class Phase { kNone, kHandshake, kIdle, kRequest, kAnswer, kDelay, kWrite };

// A connection. With TLS its OpenSSL state (and Asio's record buffers, some
// 70 KB) is made only once the client's first byte has come, so that an idle
// connection costs little more than its socket.
template <bool kTls>
class Session : public SessionBase {
 public:
  Session(std::string address, Shared shared, tcp::socket socket)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        address_(std::move(address)),
        shared_(shared),
        buffer_(shared.options.max_request_bytes),
        opened_(Clock::now()) {
    shared_.stats.Opened();
  }
  ~Session() override {
    shared_.registry.Remove(this);
    shared_.stats.Closed();
  }

  void Start() {
    asio::dispatch(socket_.get_executor(),
                   [self = Self()] { self->Begin(); });
  }

  void Abort(CloseReason reason) override {
    asio::post(socket_.get_executor(), [self = Self(), reason] { self->Close(reason); });
  }

 private:
  std::shared_ptr<Session> Self() {
    return std::static_pointer_cast<Session>(shared_from_this());
  }
  tcp::socket& Socket() { return socket_; }
  // Runs `op` with the stream that carries HTTP: the TLS one or the socket.
  template <class Op>
  void Io(Op&& op) {
    if constexpr (kTls) {
      op(*tls_);
    } else {
      op(socket_);
    }
  }

  // One deadline at a time; when it passes, the pending operation is cancelled
  // and its handler sees `expired_`.
  void Arm(int ms, Phase phase) {
    phase_ = phase;
    expired_ = false;
    const unsigned generation = ++generation_;
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = Self(), generation](const error_code& ec) {
      if (ec || generation != self->generation_ || self->closed_) return;
      self->expired_ = true;
      self->OnDeadline();
    });
  }
  void Disarm() {
    phase_ = Phase::kNone;
    ++generation_;
    timer_.cancel();
  }

  void OnDeadline() {
    switch (phase_) {
      case Phase::kAnswer:
        // The handler (a commit) took too long: nothing of it is acknowledged.
        ++answer_seq_;
        return Answer(ErrorResponse(503));
      case Phase::kDelay:
        return Send();
      default: {
        error_code ignored;
        Socket().cancel(ignored);
      }
    }
  }

  void Begin() {
    if constexpr (kTls) {
      Arm(shared_.options.handshake_timeout_ms, Phase::kHandshake);
      socket_.async_wait(tcp::socket::wait_read, [self = Self()](const error_code& ec) {
        if (ec) {
          return self->Close(self->expired_ ? CloseReason::kHandshakeTimeout
                                            : CloseReason::kCount);
        }
        self->tls_.emplace(self->socket_, *self->shared_.tls);
        self->tls_->async_handshake(ssl::stream_base::server, [self](const error_code& ec) {
          if (ec) {
            return self->Close(self->expired_ ? CloseReason::kHandshakeTimeout
                                              : CloseReason::kCount);
          }
          self->shared_.stats.CountHandshake(SSL_session_reused(self->tls_->native_handle()) == 1);
          self->shared_.registry.Touch(self.get());
          self->ReadFirst();
        });
      });
    } else {
      ReadFirst();
    }
  }

  // Waits for the first byte of the next request under the idle deadline.
  void ReadFirst() {
    if (buffer_.size() > 0) return ReadHead();
    Arm(shared_.options.idle_timeout_ms, Phase::kIdle);
    Io([&](auto& stream) {
      stream.async_read_some(buffer_.prepare(1024), [self = Self()](const error_code& ec, size_t n) {
        self->buffer_.commit(n);
        if (ec) {
          return self->Close(self->expired_ ? CloseReason::kIdleTimeout : CloseReason::kCount);
        }
        self->shared_.registry.Touch(self.get());
        self->ReadHead();
      });
    });
  }

  void ReadHead() {
    Arm(shared_.options.read_timeout_ms, Phase::kRequest);
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.options.max_request_bytes));
    parser_->body_limit(shared_.options.max_request_bytes);
    Io([&](auto& stream) {
      http::async_read_header(stream, buffer_, *parser_,
                              [self = Self()](const error_code& ec, size_t head) {
                                self->OnHead(ec, head);
                              });
    });
  }

  void OnHead(const error_code& ec, size_t head) {
    if (ec) return ReadFailed(ec);
    const auto& msg = parser_->get();
    const size_t max = shared_.options.max_request_bytes;
    if (msg.version() != 10 && msg.version() != 11) return Refuse(400);
    const auto hosts = msg.count(http::field::host);
    if ((msg.version() == 11 && hosts != 1) || hosts > 1) return Refuse(400);
    if (msg.count(http::field::transfer_encoding) != 0) return Refuse(501);
    const size_t body = parser_->content_length().value_or(0);
    if (body > max || head + body > max) return Refuse(413);
    if (parser_->is_done()) return OnRequest();
    parser_->body_limit(max - head);
    Io([&](auto& stream) {
      http::async_read(stream, buffer_, *parser_, [self = Self()](const error_code& ec, size_t) {
        if (ec) return self->ReadFailed(ec);
        self->OnRequest();
      });
    });
  }

  void ReadFailed(const error_code& ec) {
    if (expired_ && phase_ == Phase::kRequest) {
      // The time for a request from its first byte is up.
      return Refuse(408, CloseReason::kRequestTimeout);
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      const auto data = buffer_.data();
      const std::string_view seen(static_cast<const char*>(data.data()), data.size());
      const size_t line_end = seen.find("\r\n");
      // The parser may already have taken the request line out of the buffer.
      const bool line_fits = !parser_->get().target().empty() ||
                             (line_end != std::string_view::npos &&
                              line_end <= shared_.options.max_request_bytes);
      return Refuse(line_fits ? 431 : 414);
    }
    if (ec == http::error::body_limit) return Refuse(413);
    if (ec.category() == error_code(http::error::end_of_stream).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
      return Refuse(400);  // anything the parser calls malformed
    }
    Close(CloseReason::kCount);  // the client went away
  }

  void OnRequest() {
    Disarm();
    shared_.registry.Touch(this);
    const auto& msg = parser_->get();
    HttpRequest req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.peer = address_;
    for (const char c : req.target) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte == 0x7F) return Refuse(400);
    }
    if (req.target.empty() || req.target[0] != '/') return Refuse(400);
    const size_t mark = req.target.find('?');
    req.path = req.target.substr(0, mark);
    req.query = mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
    for (const auto& field : msg) {
      std::string& slot = req.headers[Lower(std::string(field.name_string()))];
      const std::string value(field.value());
      slot = slot.empty() ? value : slot + "," + value;
    }
    const std::string connection = Lower(req.Header("connection"));
    const bool http10 = msg.version() == 10;
    keep_alive_ = http10 ? connection == "keep-alive" : connection != "close";
    closing_reason_ = CloseReason::kCount;
    if (keep_alive_ && ++served_ >= shared_.options.max_requests_per_connection) {
      keep_alive_ = false;  // the last request a connection may carry says so
      closing_reason_ = CloseReason::kRequestCap;
    }
    if (keep_alive_ &&
        Clock::now() - opened_ > std::chrono::milliseconds(shared_.options.connection_lifetime_ms)) {
      keep_alive_ = false;
      closing_reason_ = CloseReason::kLifetime;
    }
    if (shared_.stopping) keep_alive_ = false;
    head_only_ = req.method == "HEAD";
    path_ = req.path;
    parser_.reset();
    if (req.method != "GET" && req.method != "HEAD") return Answer(ErrorResponse(405));

    const unsigned seq = ++answer_seq_;
    Arm(shared_.options.answer_timeout_ms, Phase::kAnswer);
    std::weak_ptr<Session> weak = Self();
    HttpFront::Respond respond = [weak, seq](HttpResponse res) {
      if (auto self = weak.lock()) {
        // Inline when the handler answers at once; posted from the writer's thread.
        asio::dispatch(self->socket_.get_executor(), [self, seq, res = std::move(res)]() mutable {
          if (seq == self->answer_seq_ && !self->closed_) self->Answer(std::move(res));
        });
      }
    };
    try {
      shared_.handler(req, std::move(respond));
    } catch (...) {
      ++answer_seq_;
      Answer(ErrorResponse(500));
    }
  }

  // A refused request: its answer, then the connection is closed.
  void Refuse(int status, CloseReason reason = CloseReason::kRefused) {
    parser_.reset();
    keep_alive_ = false;
    head_only_ = false;
    closing_reason_ = reason;
    path_ = "other";
    Answer(ErrorResponse(status));
  }

  void Answer(HttpResponse res) {
    ++answer_seq_;  // later answers to the same request are dropped
    shared_.stats.CountRequest(path_, res.status);
    out_ = ResponseText(res, keep_alive_, head_only_, kTls);
    if (res.delay_ms > 0) return Arm(res.delay_ms, Phase::kDelay);
    Send();
  }

  void Send() {
    Arm(shared_.options.read_timeout_ms, Phase::kWrite);
    Io([&](auto& stream) {
      asio::async_write(stream, asio::buffer(out_), [self = Self()](const error_code& ec, size_t) {
        self->Sent(ec);
      });
    });
  }

  void Sent(const error_code& ec) {
    out_.clear();
    out_.shrink_to_fit();
    if (ec) return Close(expired_ ? CloseReason::kWriteTimeout : CloseReason::kCount);
    if (!keep_alive_) return Close(closing_reason_);
    shared_.registry.Touch(this);
    if (buffer_.size() == 0) buffer_.shrink_to_fit();  // idle ones hold no buffer
    ReadFirst();
  }

  void Close(CloseReason reason) {
    if (closed_) return;
    closed_ = true;
    if (reason != CloseReason::kCount) shared_.stats.CountClosed(reason);
    ++generation_;
    timer_.cancel();
    if constexpr (kTls) {
      if (tls_) {
        // Marked as shut down, so that its session stays resumable; no close_notify
        // is waited for (every answer carries its length).
        SSL_set_quiet_shutdown(tls_->native_handle(), 1);
        SSL_shutdown(tls_->native_handle());
      }
    }
    error_code ignored;
    Socket().shutdown(tcp::socket::shutdown_both, ignored);
    Socket().close(ignored);
  }

  tcp::socket socket_;
  std::optional<ssl::stream<tcp::socket&>> tls_;
  asio::steady_timer timer_;
  const std::string address_;
  Shared shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const Clock::time_point opened_;
  Phase phase_ = Phase::kNone;
  bool expired_ = false;
  unsigned generation_ = 0;
  unsigned answer_seq_ = 0;
  bool closed_ = false;
  bool keep_alive_ = false;
  bool head_only_ = false;
  CloseReason closing_reason_ = CloseReason::kCount;
  int served_ = 0;
  std::string path_;
  std::string out_;
};

}  // namespace

class HttpFront::Impl {
 public:
  Impl(HttpFrontOptions options, Handler handler)
      : options_(std::move(options)),
        handler_(std::move(handler)),
        stats_(options_.known_paths),
        registry_(std::max<size_t>(1, options_.max_connections),
                  std::max<size_t>(1, options_.max_connections_per_address)),
        loops_(MakeLoops(options_.threads)) {}

  bool Bind(std::string* error);
  void Run();
  void Stop() {
    stopping_ = true;
    for (auto& loop : loops_) loop->stop();
  }

  static std::vector<std::unique_ptr<asio::io_context>> MakeLoops(int threads) {
    const int count =
        threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (int i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    return loops;
  }

  HttpFrontOptions options_;
  Handler handler_;
  FrontStats stats_;
  Registry registry_;
  std::atomic<bool> stopping_{false};
  // One loop per thread, each with its own listening socket on the same port
  // (SO_REUSEPORT): the kernel spreads new connections over them, and a
  // connection stays on the loop that accepted it, so its handlers need no
  // lock and no hand-over between threads.
  struct Listener {
    explicit Listener(asio::io_context& io) : loop(io), acceptor(io), retry(io) {}
    asio::io_context& loop;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
  };
  std::optional<ssl::context> tls_;  // outlives the loops and their connections
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  int port_ = 0;

 private:
  void Accept(Listener& listener);
  void Admit(tcp::socket socket);
};

bool HttpFront::Impl::Bind(std::string* error) {
  if (!options_.tls_cert.empty()) {
    tls_.emplace(ssl::context::tls_server);
    SSL_CTX* ctx = tls_->native_handle();
    const unsigned char session_context[] = "collector";
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(ctx, kTls12Suites) != 1 ||
        SSL_CTX_set1_groups_list(ctx, kGroups) != 1 ||
        SSL_CTX_set_session_id_context(ctx, session_context, sizeof(session_context) - 1) != 1) {
      *error = "cannot set up TLS";
      return false;
    }
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION |
                                 SSL_OP_NO_COMPRESSION);
    // Resumption by ticket (and by session id for TLS 1.2 clients without
    // tickets): a returning client costs no certificate signature.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(ctx, 50000);
    SSL_CTX_set_timeout(ctx, 3600);
    // Idle connections give their read and write buffers back.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    if (SSL_CTX_use_certificate_chain_file(ctx, options_.tls_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, options_.tls_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
      *error = "cannot load the TLS certificate or key";
      return false;
    }
  }
  error_code ec;
  const auto address = asio::ip::make_address(options_.host, ec);
  if (ec) {
    *error = "cannot use " + options_.host + " as an address";
    return false;
  }
  using reuse_port = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
  port_ = options_.port;
  for (auto& loop : loops_) {
    auto listener = std::make_unique<Listener>(*loop);
    tcp::acceptor& acceptor = listener->acceptor;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port_));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.set_option(reuse_port(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec) {
      *error = "cannot listen on " + options_.host + ":" + std::to_string(port_) + ": " +
               ec.message();
      return false;
    }
    port_ = acceptor.local_endpoint(ec).port();  // the others take the same port
    listeners_.push_back(std::move(listener));
  }
  return true;
}

void HttpFront::Impl::Run() {
  for (auto& listener : listeners_) Accept(*listener);
  std::vector<std::thread> threads;
  for (size_t i = 1; i < loops_.size(); ++i) {
    threads.emplace_back([this, i] { loops_[i]->run(); });
  }
  loops_.front()->run();
  for (std::thread& t : threads) t.join();
}

void HttpFront::Impl::Accept(Listener& listener) {
  listener.acceptor.async_accept([this, &listener](const error_code& ec, tcp::socket socket) {
    if (stopping_) return;
    if (ec) {
      // Out of descriptors: leave the rest in the backlog for a moment.
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
        listener.retry.expires_after(std::chrono::milliseconds(50));
        listener.retry.async_wait([this, &listener](const error_code& wait) {
          if (!wait) Accept(listener);
        });
        return;
      }
      return Accept(listener);
    }
    Admit(std::move(socket));
    // Takes what else waits at once: in a burst of connections the backlog
    // must not overflow, or the kernel drops new clients' SYNs for a second.
    for (int i = 0; i < 256; ++i) {
      tcp::socket next(listener.loop);
      error_code again;
      listener.acceptor.accept(next, again);
      if (again) break;
      Admit(std::move(next));
    }
    Accept(listener);
  });
}

void HttpFront::Impl::Admit(tcp::socket socket) {
  error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return;
  socket.set_option(tcp::no_delay(true), ec);
  const Shared shared{options_, handler_, stats_, registry_, stopping_,
                      tls_ ? &*tls_ : nullptr};
  auto start = [&](auto session) {
    std::vector<std::weak_ptr<SessionBase>> evict;
    if (!registry_.Add(session.get(), remote.address().to_string(), &evict)) {
      stats_.CountClosed(CloseReason::kPerAddress);
      return;  // dropped here: its socket closes with it
    }
    for (auto& weak : evict) {
      if (auto idlest = weak.lock()) idlest->Abort(CloseReason::kEvicted);
    }
    session->Start();
  };
  if (tls_) {
    start(std::make_shared<Session<true>>(remote.address().to_string(), shared,
                                          std::move(socket)));
  } else {
    start(std::make_shared<Session<false>>(remote.address().to_string(), shared,
                                           std::move(socket)));
  }
}

// The lookup is exact, so the name must be passed in lower case, as ParseHead stores it. An absent
// header and an empty one both give an empty string.
std::string HttpRequest::Header(const std::string& lower_name) const {
  const auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

namespace {

// The first `name=value` of a query, decoded; false when the query has no `name`.
bool FindParam(const std::string& query, const std::string& name, std::string* value) {
  size_t at = 0;
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq), true) == name) {
      if (value != nullptr && eq != std::string::npos) {
        *value = PercentDecode(pair.substr(eq + 1), true);
      }
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

bool HttpRequest::HasParam(const std::string& name) const {
  return FindParam(query, name, nullptr);
}

std::string HttpRequest::Param(const std::string& name) const {
  std::string value;
  FindParam(query, name, &value);
  return value;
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
    case 429:
      return "Too Many Requests";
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
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpFront::~HttpFront() = default;

bool HttpFront::Bind(std::string* error) {
  try {
    return impl_->Bind(error);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

int HttpFront::port() const { return impl_->port_; }
void HttpFront::Run() { impl_->Run(); }
void HttpFront::Stop() { impl_->Stop(); }
const FrontStats& HttpFront::stats() const { return impl_->stats_; }

}  // namespace collector
