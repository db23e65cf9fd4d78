#include "collector_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <ctime>
#include <utility>

#include "dashboard_page.h"
#include "day_text.h"
#include "funnel_csv.h"
#include "gbk_text.h"
#include "report_check.h"
#include "report_parser.h"

namespace collector {
namespace {

constexpr size_t kMaxRequestBytes = 8192;
constexpr int kBacklog = 1024;

void Answer(httplib::Response& res, int status) {
  res.status = status;
  res.set_content("{\"code\":" + std::to_string(status == 200 ? 0 : status) + "}",
                  "application/json");
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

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
// configured user name. `from_query` tells the page to pass it on in its links.
std::string TokenOf(const httplib::Request& req, const std::string& user, bool* from_query) {
  *from_query = false;
  if (req.has_param("token")) {
    *from_query = true;
    return req.get_param_value("token");
  }
  const std::string auth = req.get_header_value("Authorization");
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
  s.day = DayOf(r.unix_time, offset_minutes);
  return s;
}

}  // namespace

CollectorServer::CollectorServer(Config config, std::unique_ptr<Store> store)
    : config_(std::move(config)), writer_(std::move(store), config_.max_batch) {
  if (!config_.tls_cert.empty()) {
    http_ = std::make_unique<httplib::SSLServer>(config_.tls_cert.c_str(),
                                                 config_.tls_key.c_str());
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  Routes();
}

CollectorServer::~CollectorServer() { Stop(); }

void CollectorServer::Routes() {
  httplib::Server& http = *http_;
  const int threads = config_.threads;
  // The library takes ownership of the queue it is given.
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_keep_alive_max_count(1000);
  http.set_keep_alive_timeout(5);
  http.set_read_timeout(config_.read_timeout_ms / 1000, (config_.read_timeout_ms % 1000) * 1000);
  http.set_write_timeout(5, 0);
  http.set_payload_max_length(kMaxRequestBytes);
  http.set_tcp_nodelay(true);
  http.set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_fd_ = sock;
  });

  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    size_t size = req.target.size() + req.body.size();
    for (const auto& [name, value] : req.headers) size += name.size() + value.size() + 4;
    if (size <= kMaxRequestBytes) return httplib::Server::HandlerResponse::Unhandled;
    Answer(res, 431);
    return httplib::Server::HandlerResponse::Handled;
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) Answer(res, res.status);
  });
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                std::exception_ptr) { Answer(res, 500); });

  http.Get("/api/count/flow", [this](const httplib::Request& req, httplib::Response& res) {
    const size_t mark = req.target.find('?');
    const std::string_view query =
        mark == std::string::npos ? std::string_view() : std::string_view(req.target).substr(mark + 1);
    const ParsedReport parsed = ParseReportQuery(query);
    if (parsed.error != ParseError::kNone) {
      writer_.Count("malformed");
      return Answer(res, 400);
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    switch (CheckReport(parsed.report, config_.sign_text, now, config_.max_skew_seconds)) {
      case Verdict::kBadSign:
        writer_.Count("bad_sign");
        return Answer(res, 403);
      case Verdict::kTimeOff:
        writer_.Count("time_off");
        return Answer(res, 403);
      case Verdict::kStore:
        break;
    }
    const WriteOutcome outcome =
        writer_.Submit(ToStored(parsed.report, now, config_.day_offset_minutes),
                       std::chrono::milliseconds(config_.commit_wait_ms));
    Answer(res, outcome == WriteOutcome::kStored || outcome == WriteOutcome::kRepeat ? 200 : 503);
  });

  auto dashboard = [this](const httplib::Request& req, httplib::Response& res, bool csv) {
    bool from_query = false;
    const std::string token = TokenOf(req, config_.dashboard_user, &from_query);
    if (config_.dashboard_token_sha256.empty() || token.empty() ||
        !SameText(Sha256Hex(token), config_.dashboard_token_sha256)) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"collector\", charset=\"UTF-8\"");
      res.set_content("401 未授权", "text/plain; charset=utf-8");
      return;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    DashboardView view;
    view.from_day = req.get_param_value("from");
    view.to_day = req.get_param_value("to");
    if (!ValidDay(view.from_day)) view.from_day = DayOf(now - 30 * 86400, config_.day_offset_minutes);
    if (!ValidDay(view.to_day)) view.to_day = DayOf(now + 86400, config_.day_offset_minutes);
    if (from_query) view.token = token;
    std::vector<FunnelCell> cells;
    std::string error;
    if (!writer_.store().ReadFunnel(view.from_day, view.to_day, &cells, &error) ||
        !writer_.store().ReadCounters(&view.counters, &error)) {
      res.status = 503;
      res.set_content("503 数据库暂不可用", "text/plain; charset=utf-8");
      return;
    }
    view.rows = BuildFunnelRows(cells);
    res.set_header("Cache-Control", "no-store");
    if (csv) {
      res.set_header("Content-Disposition", "attachment; filename=\"funnel.csv\"");
      res.set_content(FunnelCsv(view.rows), "text/csv; charset=utf-8");
    } else {
      res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
      res.set_content(DashboardPage(view), "text/html; charset=utf-8");
    }
  };
  http.Get("/dashboard", [dashboard](const httplib::Request& req, httplib::Response& res) {
    dashboard(req, res, false);
  });
  http.Get("/dashboard.csv", [dashboard](const httplib::Request& req, httplib::Response& res) {
    dashboard(req, res, true);
  });
}

bool CollectorServer::Bind(std::string* error) {
  if (!http_->is_valid()) {
    *error = "cannot load the TLS certificate or key";
    return false;
  }
  const size_t colon = config_.listen.rfind(':');
  if (colon == std::string::npos) {
    *error = "listen: expected host:port";
    return false;
  }
  const std::string host = config_.listen.substr(0, colon);
  int port = 0;
  try {
    port = std::stoi(config_.listen.substr(colon + 1));
  } catch (...) {
    *error = "listen: bad port";
    return false;
  }
  if (port == 0) {
    port_ = http_->bind_to_any_port(host);
  } else {
    port_ = http_->bind_to_port(host, port) ? port : -1;
  }
  if (port_ <= 0) {
    *error = "cannot listen on " + config_.listen;
    return false;
  }
  // The library's own backlog is 5: a burst of new installers would wait a second for a retry.
  if (listen_fd_ >= 0) ::listen(listen_fd_, kBacklog);
  return true;
}

bool CollectorServer::Run() { return http_->listen_after_bind(); }

void CollectorServer::Stop() {
  if (http_) http_->stop();
}

}  // namespace collector
