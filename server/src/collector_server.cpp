/*
 * Routes each HTTP request by its path. A report is parsed, checked against the signing text and
 * the clock, turned into a stored record and handed to the batch writer, whose outcome picks the
 * status code. A dashboard request must first present the configured token; then the funnel and
 * counters are read through the same writer's store and rendered as HTML or CSV. The listen
 * address is split up at construction, but a bad port is only reported by Bind.
 */
#include "collector_server.h"

#include <ctime>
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

void Answer(HttpResponse& res, int status) {
  res.status = status;
  res.content_type = "application/json";
  res.body = "{\"code\":" + std::to_string(status == 200 ? 0 : status) + "}";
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
// configured user name. `from_query` tells the page to pass it on in its links.
std::string TokenOf(const HttpRequest& req, const std::string& user, bool* from_query) {
  *from_query = false;
  // A token parameter wins over the header even when it is empty, and an empty token is refused by
  // Dashboard.
  if (req.HasParam("token")) {
    *from_query = true;
    return req.Param("token");
  }
  const std::string auth = req.Header("authorization");
  if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
  if (auth.rfind("Basic ", 0) == 0) {
    const std::string pair = Base64Decode(auth.substr(6));
    // The first colon splits the pair, so a token may contain colons but the user name may not.
    const size_t colon = pair.find(':');
    if (colon != std::string::npos && SameText(pair.substr(0, colon), user)) {
      return pair.substr(colon + 1);
    }
  }
  return std::string();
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

HttpFrontOptions FrontOptions(const Config& config) {
  HttpFrontOptions options;
  // Splitting at the last colon keeps IPv6 addresses whole: "[::1]:8080" gives port 8080 and, once
  // the brackets are removed, host "::1".
  const size_t colon = config.listen.rfind(':');
  options.host = colon == std::string::npos ? config.listen : config.listen.substr(0, colon);
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  // -1 marks a missing or unusable port until Bind turns it into an error; 0 is a valid value.
  options.port = -1;
  if (colon != std::string::npos) {
    const std::string port = config.listen.substr(colon + 1);
    // At most five digits reach std::stoi, so it cannot throw; "99999" still converts and then
    // fails the range test.
    if (!port.empty() && port.size() <= 5 &&
        port.find_first_not_of("0123456789") == std::string::npos && std::stoi(port) <= 65535) {
      options.port = std::stoi(port);
    }
  }
  options.threads = config.threads;
  options.read_timeout_ms = config.read_timeout_ms;
  options.idle_timeout_ms = 5000;
  options.max_request_bytes = 8192;
  options.tls_cert = config.tls_cert;
  options.tls_key = config.tls_key;
  return options;
}

}  // namespace

// The members are built from config_, not from the moved-from parameter, so config_ must stay
// declared first. http_ is declared last and thus destroyed before the writer that its handler
// uses.
CollectorServer::CollectorServer(Config config, std::unique_ptr<Store> store)
    : config_(std::move(config)),
      writer_(std::move(store), config_.max_batch),
      http_(FrontOptions(config_),
            [this](const HttpRequest& req, HttpResponse& res) { Handle(req, res); }) {}

CollectorServer::~CollectorServer() { Stop(); }

bool CollectorServer::Bind(std::string* error) {
  if (FrontOptions(config_).port < 0) {
    *error = "listen: expected host:port, got " + config_.listen;
    return false;
  }
  return http_.Bind(error);
}

void CollectorServer::Handle(const HttpRequest& req, HttpResponse& res) {
  if (req.path == "/api/count/flow") return Intake(req, res);
  if (req.path == "/dashboard") return Dashboard(req, res, false);
  if (req.path == "/dashboard.csv") return Dashboard(req, res, true);
  Answer(res, 404);
}

void CollectorServer::Intake(const HttpRequest& req, HttpResponse& res) {
  const ParsedReport parsed = ParseReportQuery(req.query);
  if (parsed.error != ParseError::kNone) {
    writer_.Count("malformed");
    return Answer(res, 400);
  }
  // One clock reading serves both the skew check and the received time.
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
  // The request thread passes commit_wait_ms as its limit for the outcome. A repeat is answered
  // 200 like a new record, so a sender that tries again sees success; other outcomes give 503.
  const WriteOutcome outcome =
      writer_.Submit(ToStored(parsed.report, now, config_.day_offset_minutes),
                     std::chrono::milliseconds(config_.commit_wait_ms));
  Answer(res, outcome == WriteOutcome::kStored || outcome == WriteOutcome::kRepeat ? 200 : 503);
}

void CollectorServer::Dashboard(const HttpRequest& req, HttpResponse& res, bool csv) {
  bool from_query = false;
  const std::string token = TokenOf(req, config_.dashboard_user, &from_query);
  // With no digest configured, nobody gets in. That test also matters because Sha256Hex returns an
  // empty string on failure, which would equal an empty setting. SameText is case-sensitive, so
  // the setting must be lower-case hex.
  if (config_.dashboard_token_sha256.empty() || token.empty() ||
      !SameText(Sha256Hex(token), config_.dashboard_token_sha256)) {
    res.status = 401;
    res.headers.emplace_back("WWW-Authenticate", "Basic realm=\"collector\", charset=\"UTF-8\"");
    res.content_type = "text/plain; charset=utf-8";
    res.body = "401 未授权";
    return;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  DashboardView view;
  view.from_day = req.Param("from");
  view.to_day = req.Param("to");
  // Each bound falls back on its own: 30 days back for the start, tomorrow for the end.
  if (!ValidDay(view.from_day)) view.from_day = DayOf(now - 30 * 86400, config_.day_offset_minutes);
  if (!ValidDay(view.to_day)) view.to_day = DayOf(now + 86400, config_.day_offset_minutes);
  // Only a token from the query goes into the page; with header credentials the links stay free of
  // it.
  if (from_query) view.token = token;
  std::vector<FunnelCell> cells;
  std::string error;
  if (!writer_.store().ReadFunnel(view.from_day, view.to_day, &cells, &error) ||
      !writer_.store().ReadCounters(&view.counters, &error)) {
    res.status = 503;
    res.content_type = "text/plain; charset=utf-8";
    res.body = "503 数据库暂不可用";
    return;
  }
  view.rows = BuildFunnelRows(cells);
  res.headers.emplace_back("Cache-Control", "no-store");
  if (csv) {
    res.headers.emplace_back("Content-Disposition", "attachment; filename=\"funnel.csv\"");
    res.content_type = "text/csv; charset=utf-8";
    res.body = FunnelCsv(view.rows);
  } else {
    // The page brings its own style element, hence the inline exception; scripts and outside
    // resources stay blocked.
    res.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'");
    res.content_type = "text/html; charset=utf-8";
    res.body = DashboardPage(view);
  }
}

}  // namespace collector
