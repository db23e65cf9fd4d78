#include "collector_server.h"

#include <openssl/rand.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

#include "dashboard_page.h"
#include "day_text.h"
#include "digest_hex.h"
#include "funnel_csv.h"
#include "gbk_text.h"
#include "report_check.h"
#include "report_parser.h"

namespace collector {
namespace {

constexpr const char* kIntakePath = "/api/count/flow";
constexpr const char* kCookie = "collector_session";
constexpr int64_t kSessionSeconds = 12 * 3600;

HttpResponse Answer(int status) {
  HttpResponse res;
  res.status = status;
  res.content_type = "application/json";
  res.body = "{\"code\":" + std::to_string(status == 200 ? 0 : status) + "}";
  return res;
}

HttpResponse Text(int status, std::string body) {
  HttpResponse res;
  res.status = status;
  res.content_type = "text/plain; charset=utf-8";
  res.body = std::move(body);
  return res;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Six bits per character gather in `buffer`, and a byte leaves whenever eight are waiting: "YTpi"
// brings 24 bits and gives "a:b". A character outside the alphabet yields an empty string, which
// has no colon, so TokenOf finds no token in it.
std::string Base64Decode(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const size_t value = kAlphabet.find(c);
    if (value == std::string::npos) return std::string();
    // Bits already written out are not cleared: the unsigned shift drops them at the top, and the
    // 0xFF mask below hides the rest.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The token the request carries: ?token=, "Bearer T" or Basic with the
// configured user name.
std::string TokenOf(const HttpRequest& req, const std::string& user) {
  if (req.HasParam("token")) return req.Param("token");
  const std::string auth = req.Header("authorization");
  if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
  if (auth.rfind("Basic ", 0) == 0) {
    const std::string pair = Base64Decode(auth.substr(6));
    const size_t colon = pair.find(':');
    if (colon != std::string::npos && SameText(pair.substr(0, colon), user)) {
      return pair.substr(colon + 1);
    }
  }
  return std::string();
}

std::string CookieValue(const HttpRequest& req, const std::string& name) {
  const std::string cookies = req.Header("cookie");
  size_t at = 0;
  while (at < cookies.size()) {
    const size_t end = std::min(cookies.find_first_of(";,", at), cookies.size());
    std::string pair = cookies.substr(at, end - at);
    const size_t first = pair.find_first_not_of(' ');
    pair = first == std::string::npos ? std::string() : pair.substr(first);
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return std::string();
}

// A dashboard session: its expiry and an HMAC over it with this process's key.
std::string SessionMac(const std::string& key, const std::string& expiry) {
  return HmacSha256Hex(key, expiry);
}

bool ValidSession(const std::string& key, const std::string& cookie, int64_t now) {
  const size_t dot = cookie.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 12) return false;
  const std::string expiry = cookie.substr(0, dot);
  if (expiry.find_first_not_of("0123456789") != std::string::npos) return false;
  if (std::stoll(expiry) < now) return false;
  const std::string expected = SessionMac(key, expiry);
  return !expected.empty() && SameText(cookie.substr(dot + 1), expected);
}

// Checks the shape, not the calendar. The length test comes first because it makes indexes 4 and 7
// valid; a missing date fails here too, and Dashboard then falls back to its default.
bool ValidDay(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (size_t i = 0; i < day.size(); ++i) {
    if (i != 4 && i != 7 && (day[i] < '0' || day[i] > '9')) return false;
  }
  return true;
}

StoredReport ToStored(const Report& r, int64_t now, int offset_minutes) {
  StoredReport s;
  s.appid = GbkToUtf8(r.appid);
  s.mac = GbkToUtf8(r.mac);
  s.appver = GbkToUtf8(r.appver);
  s.fathernode = GbkToUtf8(r.fathernode);
  s.node = GbkToUtf8(r.node);
  s.pos = GbkToUtf8(r.pos);
  s.bdvid = GbkToUtf8(r.bdvid);
  s.sign = GbkToUtf8(r.sign);
  s.time = r.unix_time;
  s.received = now;
  // The day follows the time in the report, not the time of arrival. With an offset of 480, a
  // report stamped 17:00 UTC counts for the next day.
  s.day = DayOf(r.unix_time, offset_minutes);
  return s;
}

// "host:port" (host may be "[v6]"); port -1 when it is not one.
void SplitListen(const std::string& listen, std::string* host, int* port) {
  const size_t colon = listen.rfind(':');
  *host = colon == std::string::npos ? listen : listen.substr(0, colon);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  *port = -1;
  if (colon != std::string::npos) {
    const std::string digits = listen.substr(colon + 1);
    if (!digits.empty() && digits.size() <= 5 &&
        digits.find_first_not_of("0123456789") == std::string::npos &&
        std::stoi(digits) <= 65535) {
      *port = std::stoi(digits);
    }
  }
}

HttpFrontOptions FrontOptions(const Config& config) {
  HttpFrontOptions options;
  SplitListen(config.listen, &options.host, &options.port);
  options.threads = config.threads;
  options.read_timeout_ms = config.read_timeout_ms;
  options.idle_timeout_ms = config.idle_timeout_ms;
  options.handshake_timeout_ms = config.tls_handshake_timeout_ms;
  options.answer_timeout_ms = config.commit_wait_ms;
  options.max_request_bytes = 8192;
  options.max_connections = static_cast<size_t>(config.max_connections);
  options.max_connections_per_address = static_cast<size_t>(config.max_connections_per_address);
  options.max_requests_per_connection = config.max_requests_per_connection;
  options.connection_lifetime_ms = config.connection_lifetime_seconds * 1000;
  options.tls_cert = config.tls_cert;
  options.tls_key = config.tls_key;
  options.known_paths = {kIntakePath, "/dashboard", "/dashboard.csv", "/healthz", "/metrics"};
  return options;
}

HttpFrontOptions OpsOptions(const Config& config) {
  HttpFrontOptions options;
  SplitListen(config.ops_listen, &options.host, &options.port);
  options.threads = 1;
  options.max_connections = 256;
  options.max_connections_per_address = 256;
  options.known_paths = {"/healthz", "/metrics"};
  return options;
}

std::string RandomKey() {
  unsigned char key[32];
  RAND_bytes(key, sizeof(key));
  return std::string(reinterpret_cast<const char*>(key), sizeof(key));
}

}  // namespace

CollectorServer::CollectorServer(Config config, std::unique_ptr<Store> store)
    : config_(std::move(config)),
      session_key_(RandomKey()),
      http_(FrontOptions(config_),
            [this](const HttpRequest& req, HttpFront::Respond respond) {
              Handle(req, std::move(respond), false);
            }),
      ops_(config_.ops_listen.empty()
               ? nullptr
               : std::make_unique<HttpFront>(
                     OpsOptions(config_),
                     [this](const HttpRequest& req, HttpFront::Respond respond) {
                       Handle(req, std::move(respond), true);
                     })),
      writer_(std::move(store), config_.max_batch),
      pool_(2, 64) {}

CollectorServer::~CollectorServer() { Stop(); }

bool CollectorServer::Bind(std::string* error) {
  const HttpFrontOptions options = FrontOptions(config_);
  if (options.port < 0) {
    *error = "listen: expected host:port, got " + config_.listen;
    return false;
  }
  if (ops_ && OpsOptions(config_).port < 0) {
    *error = "ops_listen: expected host:port, got " + config_.ops_listen;
    return false;
  }
  return http_.Bind(error) && (!ops_ || ops_->Bind(error));
}

void CollectorServer::Run() {
  std::thread ops;
  if (ops_) ops = std::thread([this] { ops_->Run(); });
  http_.Run();
  if (ops.joinable()) ops.join();
}

void CollectorServer::Stop() {
  http_.Stop();
  if (ops_) ops_->Stop();
}

void CollectorServer::Handle(const HttpRequest& req, HttpFront::Respond respond, bool ops) {
  // The operator's endpoints answer where ops_listen puts them, without login.
  const bool ops_here = ops || !ops_;
  if (ops_here && req.path == "/healthz") return Later([this] { return Health(); }, respond);
  if (ops_here && req.path == "/metrics") return respond(Metrics());
  if (ops) return respond(Answer(404));
  if (req.path == kIntakePath) return Intake(req, std::move(respond));
  if (req.path == "/dashboard" || req.path == "/dashboard.csv") {
    const bool csv = req.path == "/dashboard.csv";
    return Later([this, req, csv] { return Dashboard(req, csv); }, respond);
  }
  respond(Answer(404));
}

void CollectorServer::Later(std::function<HttpResponse()> work, HttpFront::Respond respond) {
  if (!pool_.Post([work = std::move(work), respond] { respond(work()); })) {
    respond(Text(503, "503 忙"));
  }
}

void CollectorServer::Intake(const HttpRequest& req, HttpFront::Respond respond) {
  // HEAD is answered as GET would be, but stores and counts nothing.
  const bool count = req.method != "HEAD";
  const ParsedReport parsed = ParseReportQuery(req.query);
  if (parsed.error != ParseError::kNone) {
    if (count) writer_.Count("malformed");
    return respond(Answer(400));
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  switch (CheckReport(parsed.report, config_.sign_text, now, config_.max_skew_seconds)) {
    case Verdict::kBadSign:
      if (count) writer_.Count("bad_sign");
      return respond(Answer(403));
    case Verdict::kTimeOff:
      if (count) writer_.Count("time_off");
      return respond(Answer(403));
    case Verdict::kStore:
      break;
  }
  if (!count) return respond(Answer(200));
  writer_.SubmitAsync(ToStored(parsed.report, now, config_.day_offset_minutes),
                      [respond = std::move(respond)](WriteOutcome outcome) {
                        respond(Answer(outcome == WriteOutcome::kStored ||
                                               outcome == WriteOutcome::kRepeat
                                           ? 200
                                           : 503));
                      });
}

HttpResponse CollectorServer::Dashboard(const HttpRequest& req, bool csv) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const std::string token = TokenOf(req, config_.dashboard_user);
  bool signed_in = !config_.dashboard_token_sha256.empty() &&
                   ValidSession(session_key_, CookieValue(req, kCookie), now);
  std::string new_cookie;
  if (!signed_in && !config_.dashboard_token_sha256.empty() && !token.empty()) {
    const int64_t locked_ms = logins_.LockedForMs(req.peer, NowMs());
    if (locked_ms > 0) {
      HttpResponse res = Text(429, "429 请稍后再试");
      res.headers.emplace_back("Retry-After", std::to_string((locked_ms + 999) / 1000));
      return res;
    }
    if (SameText(Sha256Hex(token), config_.dashboard_token_sha256)) {
      logins_.Succeeded(req.peer);
      signed_in = true;
      const std::string expiry = std::to_string(now + kSessionSeconds);
      new_cookie = std::string(kCookie) + "=" + expiry + "." + SessionMac(session_key_, expiry) +
                   "; Path=/; Max-Age=" + std::to_string(kSessionSeconds) +
                   "; HttpOnly; Secure; SameSite=Strict";
    } else {
      logins_.Failed(req.peer, NowMs());
      HttpResponse res = Text(401, "401 未授权");
      res.headers.emplace_back("WWW-Authenticate", "Basic realm=\"collector\", charset=\"UTF-8\"");
      res.delay_ms = 1000;
      return res;
    }
  }
  if (!signed_in) {
    HttpResponse res = Text(401, "401 未授权");
    res.headers.emplace_back("WWW-Authenticate", "Basic realm=\"collector\", charset=\"UTF-8\"");
    return res;
  }
  DashboardView view;
  view.from_day = req.Param("from");
  view.to_day = req.Param("to");
  if (!ValidDay(view.from_day)) view.from_day = DayOf(now - 30 * 86400, config_.day_offset_minutes);
  if (!ValidDay(view.to_day)) view.to_day = DayOf(now + 86400, config_.day_offset_minutes);
  std::vector<FunnelCell> cells;
  std::string error;
  if (!writer_.store().ReadFunnel(view.from_day, view.to_day, &cells, &error) ||
      !writer_.store().ReadCounters(&view.counters, &error)) {
    return Text(503, "503 数据库暂不可用");
  }
  view.rows = BuildFunnelRows(cells);
  HttpResponse res;
  res.headers.emplace_back("Cache-Control", "no-store");
  res.headers.emplace_back("Referrer-Policy", "no-referrer");
  if (!new_cookie.empty()) res.headers.emplace_back("Set-Cookie", new_cookie);
  if (csv) {
    res.headers.emplace_back("Content-Disposition", "attachment; filename=\"funnel.csv\"");
    res.content_type = "text/csv; charset=utf-8";
    res.body = FunnelCsv(view.rows);
  } else {
    res.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'");
    res.content_type = "text/html; charset=utf-8";
    res.body = DashboardPage(view);
  }
  return res;
}

HttpResponse CollectorServer::Health() {
  if (writer_.since_alive() > std::chrono::seconds(5)) {
    return Text(503, "writer stalled\n");
  }
  Counters counters;
  std::string error;
  if (!writer_.store().ReadCounters(&counters, &error)) return Text(503, "database: " + error + "\n");
  const std::string last = writer_.last_error();
  if (!last.empty()) return Text(503, "last commit failed: " + last + "\n");
  return Text(200, "ok\n");
}

HttpResponse CollectorServer::Metrics() const {
  const std::string p = "collector_";
  std::string text = http_.stats().Text(p);
  text += "# TYPE " + p + "writer_queue_depth gauge\n" + p + "writer_queue_depth " +
          std::to_string(writer_.queued()) + "\n";
  text += "# TYPE " + p + "batch_size histogram\n" + writer_.metrics().batch_size.Text(p + "batch_size");
  text += "# TYPE " + p + "commit_seconds histogram\n" +
          writer_.metrics().commit_seconds.Text(p + "commit_seconds");
  HttpResponse res;
  res.content_type = "text/plain; version=0.0.4; charset=utf-8";
  res.body = std::move(text);
  return res;
}

}  // namespace collector
