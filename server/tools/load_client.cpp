// Sends signed reports as fast as the collector answers (or at a set rate) and
// prints one JSON line: counts, rate, answer times and TLS handshakes.
//   collector_load --url=http(s)://127.0.0.1:PORT --sign-text-file=F --count=N
//                  [--connections=C] [--seconds=T] [--seed=S] [--time=UNIX] [--retry]
//                  [--acked=FILE] [--fresh | --resume] [--rate=R] [--bind=ADDR] [--tls=1.2]
// Kept-alive connections by default; --fresh opens a connection (and a full TLS
// handshake) per report, as installers do; --resume does too but offers the
// previous connection's TLS session, as an installer that keeps its session
// across a run's reports. --rate spreads the reports evenly over time (all
// connections together). The same seed and time give the same reports (--time:
// all sent with that time). --retry sends a report again (same time) until it
// is acknowledged or the time is up; --acked writes "mac node time" of every
// acknowledged report.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "percent_text.h"
#include "report.h"
#include "report_check.h"

namespace {

using Clock = std::chrono::steady_clock;

// Collects the arguments that start with two dashes into a map. A flag without a value is stored
// as "1", other arguments are skipped, and a name given twice keeps its last value.
std::map<std::string, std::string> Flags(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) continue;
    const size_t eq = arg.find('=');
    // eq is counted from the start of the argument, dashes included. In --count=50 it is 7, so the
    // name is 5 characters long and the value starts at 8.
    flags[arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
        eq == std::string::npos ? "1" : arg.substr(eq + 1);
  }
  return flags;
}

// Four indexes in a row make one machine, one for each node. Index 9 is machine 2 with node
// install, pos load2 and bdvid b2.
collector::Report MakeReport(uint64_t seed, uint64_t index, int64_t fixed_time,
                             const std::string& sign_text) {
  static const char* kNodes[] = {"inst", "install", "succeed", "iclose"};
  collector::Report r;
  char mac[40];
  // The seed fills the upper 16 digits, so runs with different seeds share no machine.
  std::snprintf(mac, sizeof(mac), "%016llx%016llx", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(index / 4));
  r.appid = "clipmorph";
  r.mac = mac;
  r.appver = "1.0.3.27";
  r.node = kNodes[index % 4];
  r.fathernode = index % 4 == 0 ? "" : "inst";
  r.unix_time = fixed_time != 0 ? fixed_time : static_cast<int64_t>(std::time(nullptr));
  r.time = std::to_string(r.unix_time);
  r.pos = "load" + std::to_string(index / 4 % 3);
  r.bdvid = "b" + std::to_string(index / 4 % 7);
  // Must come last, since the sign is computed from the fields above.
  r.sign = collector::ExpectedSign(r, sign_text);
  return r;
}

std::string Target(const collector::Report& r) {
  return "/api/count/flow?data=" +
         collector::UrlEncode("{\"appid\":\"" + r.appid + "\",\"mac\":\"" + r.mac +
                              "\",\"appver\":\"" + r.appver + "\",\"fathernode\":\"" +
                              r.fathernode + "\",\"node\":\"" + r.node + "\",\"time\":\"" +
                              r.time + "\",\"pos\":\"" + r.pos + "\",\"sign\":\"" + r.sign +
                              "\",\"bdvid\":\"" + r.bdvid + "\"}");
}

struct Endpoint {
  bool tls = false;
  std::string host;
  int port = 0;
};

bool ParseUrl(const std::string& url, Endpoint* t) {
  std::string rest;
  if (url.rfind("https://", 0) == 0) {
    t->tls = true;
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return false;
  }
  rest = rest.substr(0, rest.find('/'));
  const size_t colon = rest.rfind(':');
  t->host = rest.substr(0, colon);
  t->port = colon == std::string::npos ? (t->tls ? 443 : 80) : std::stoi(rest.substr(colon + 1));
  return true;
}

struct SessionFree {
  void operator()(SSL_SESSION* s) const { SSL_SESSION_free(s); }
};
using Session = std::unique_ptr<SSL_SESSION, SessionFree>;

// One client connection: a socket with 15 s time-outs and, for HTTPS, its TLS.
class Connection {
 public:
  ~Connection() { Close(); }

  bool Open(const Endpoint& target, const std::string& bind_address, SSL_CTX* ctx,
            SSL_SESSION* offer, bool* resumed) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    timeval tv{15, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    const int yes = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    if (!bind_address.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, bind_address.c_str(), &local.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(target.port));
    if (inet_pton(AF_INET, target.host.c_str(), &to.sin_addr) != 1 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
      return false;
    }
    if (ctx == nullptr) return true;
    ssl_ = SSL_new(ctx);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1) return false;
    if (offer != nullptr) SSL_set_session(ssl_, offer);
    if (SSL_connect(ssl_) != 1) {
      ERR_clear_error();
      return false;
    }
    *resumed = SSL_session_reused(ssl_) == 1;
    return true;
  }

  bool open() const { return fd_ >= 0; }

  // The session to offer next time (TLS 1.3 sends its tickets after the handshake,
  // so this is taken once an answer has been read).
  Session TakeSession() { return Session(ssl_ != nullptr ? SSL_get1_session(ssl_) : nullptr); }

  // One GET; false when no whole answer came. `keep` tells whether the server keeps it open.
  bool Get(const std::string& target, const std::string& host, int* status, std::string* body,
           bool* keep) {
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: collector_load\r\n\r\n";
    if (!WriteAll(request)) return false;
    std::string in;
    size_t head_end;
    char chunk[4096];
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      const int n = Read(chunk, sizeof(chunk));
      if (n <= 0 || in.size() > 65536) return false;
      in.append(chunk, static_cast<size_t>(n));
    }
    const std::string head = in.substr(0, head_end);
    if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) return false;
    *status = std::stoi(head.substr(9, 3));
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t cl = lower.find("\r\ncontent-length:");
    const size_t length = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 17));
    *keep = lower.find("\r\nconnection: close") == std::string::npos;
    *body = in.substr(head_end + 4);
    while (body->size() < length) {
      const int n = Read(chunk, sizeof(chunk));
      if (n <= 0) return false;
      body->append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  void Close() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);  // close_notify: a session freed without it is not resumed
      SSL_free(ssl_);
      ssl_ = nullptr;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int Read(char* buffer, size_t size) {
    if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return static_cast<int>(recv(fd_, buffer, size, 0));
  }
  bool WriteAll(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const int n = ssl_ != nullptr
                        ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                        : static_cast<int>(send(fd_, data.data() + done, data.size() - done,
                                                MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  auto flags = Flags(argc, argv);
  Endpoint target;
  const uint64_t count = std::stoull(flags.count("count") ? flags["count"] : "1000");
  const int connections = std::stoi(flags.count("connections") ? flags["connections"] : "16");
  const double seconds = std::stod(flags.count("seconds") ? flags["seconds"] : "600");
  const uint64_t seed = std::stoull(flags.count("seed") ? flags["seed"] : "1");
  const bool retry = flags.count("retry") > 0;
  const bool resume = flags.count("resume") > 0;
  const bool fresh = resume || flags.count("fresh") > 0;
  const double rate = flags.count("rate") ? std::stod(flags["rate"]) : 0;
  const std::string bind_address = flags.count("bind") ? flags["bind"] : "";
  const int64_t fixed_time = flags.count("time") ? std::stoll(flags["time"]) : 0;
  std::string sign_text;
  {
    std::ifstream in(flags["sign-text-file"], std::ios::binary);
    std::getline(in, sign_text);
  }
  if (!ParseUrl(flags["url"], &target) || sign_text.empty()) {
    std::fprintf(stderr, "usage: collector_load --url=URL --sign-text-file=F --count=N\n");
    return 2;
  }
  const std::string host = target.host + ":" + std::to_string(target.port);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(nullptr, SSL_CTX_free);
  if (target.tls) {
    ctx.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);  // loopback bench only
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_CLIENT);
    if (flags["tls"] == "1.2") SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    // The key shares Windows offers, whatever this machine's OpenSSL defaults to.
    SSL_CTX_set1_groups_list(ctx.get(), "X25519:P-256");
  }

  std::atomic<uint64_t> next{0}, acked{0}, failed{0}, sent{0}, full{0}, resumed{0};
  std::mutex merge;
  std::vector<double> latencies;
  std::vector<std::string> acked_keys;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));

  std::vector<std::thread> workers;
  for (int w = 0; w < connections; ++w) {
    workers.emplace_back([&] {
      Connection conn;
      Session session;
      std::vector<double> mine;
      std::vector<std::string> keys;
      while (Clock::now() < deadline) {
        const uint64_t index = next++;
        if (index >= count) break;
        if (rate > 0) {
          std::this_thread::sleep_until(
              start + std::chrono::microseconds(static_cast<int64_t>(index * 1e6 / rate)));
        }
        const collector::Report report = MakeReport(seed, index, fixed_time, sign_text);
        const std::string path = Target(report);
        bool ok = false;
        do {
          const auto begin = Clock::now();
          bool keep = false;
          int status = 0;
          std::string body;
          bool got = false;
          if (!conn.open() || fresh) {
            bool reused = false;
            if (conn.Open(target, bind_address, ctx.get(), resume ? session.get() : nullptr,
                          &reused)) {
              if (target.tls) (reused ? resumed : full)++;
            } else {
              conn.Close();
            }
          }
          if (conn.open()) got = conn.Get(path, host, &status, &body, &keep);
          ++sent;
          if (got && resume) session = conn.TakeSession();
          if (!got || !keep || fresh) conn.Close();
          if (got && status == 200 && body == "{\"code\":0}") {
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            ok = true;
          } else if (retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        } while (!ok && retry && Clock::now() < deadline);
        if (ok) {
          ++acked;
          keys.push_back(report.mac + " " + report.node + " " + report.time);
        } else {
          ++failed;
        }
      }
      std::lock_guard<std::mutex> lock(merge);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
      acked_keys.insert(acked_keys.end(), keys.begin(), keys.end());
    });
  }
  for (std::thread& t : workers) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  if (flags.count("acked")) {
    std::ofstream out(flags["acked"]);
    for (const std::string& key : acked_keys) out << key << "\n";
  }
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    if (latencies.empty()) return 0.0;
    return latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * latencies.size()))];
  };
  std::printf(
      "{\"acked\": %llu, \"failed\": %llu, \"requests\": %llu, \"seconds\": %.3f, "
      "\"rate\": %.1f, \"p50_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f, "
      "\"full_handshakes\": %llu, \"resumed_handshakes\": %llu}\n",
      static_cast<unsigned long long>(acked.load()), static_cast<unsigned long long>(failed.load()),
      static_cast<unsigned long long>(sent.load()), elapsed,
      elapsed > 0 ? static_cast<double>(acked.load()) / elapsed : 0.0, pct(0.5), pct(0.99),
      latencies.empty() ? 0.0 : latencies.back(), static_cast<unsigned long long>(full.load()),
      static_cast<unsigned long long>(resumed.load()));
  return failed.load() == 0 ? 0 : 1;
}
