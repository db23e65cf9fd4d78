// Sends signed reports as fast as the collector answers, over keep-alive
// connections, and prints one JSON line: counts, rate and answer times.
//   collector_load --url=http://127.0.0.1:PORT --sign-text-file=F --count=N
//                  [--connections=C] [--seconds=T] [--seed=S] [--time=UNIX] [--retry]
//                  [--acked=FILE]
// The same seed and time give the same reports (--time: all sent with that time).
// --retry sends a report again (same time) until it is acknowledged or the time
// is up; --acked writes "mac node time" of every acknowledged report.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "percent_text.h"
#include "report.h"
#include "report_check.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> Flags(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) continue;
    const size_t eq = arg.find('=');
    flags[arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
        eq == std::string::npos ? "1" : arg.substr(eq + 1);
  }
  return flags;
}

collector::Report MakeReport(uint64_t seed, uint64_t index, int64_t fixed_time,
                             const std::string& sign_text) {
  static const char* kNodes[] = {"inst", "install", "succeed", "iclose"};
  collector::Report r;
  char mac[40];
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

}  // namespace

int main(int argc, char** argv) {
  auto flags = Flags(argc, argv);
  const std::string url = flags["url"];
  const uint64_t count = std::stoull(flags.count("count") ? flags["count"] : "1000");
  const int connections = std::stoi(flags.count("connections") ? flags["connections"] : "16");
  const double seconds = std::stod(flags.count("seconds") ? flags["seconds"] : "600");
  const uint64_t seed = std::stoull(flags.count("seed") ? flags["seed"] : "1");
  const bool retry = flags.count("retry") > 0;
  const int64_t fixed_time = flags.count("time") ? std::stoll(flags["time"]) : 0;
  std::string sign_text;
  {
    std::ifstream in(flags["sign-text-file"], std::ios::binary);
    std::getline(in, sign_text);
  }
  if (url.empty() || sign_text.empty()) {
    std::fprintf(stderr, "usage: collector_load --url=URL --sign-text-file=F --count=N\n");
    return 2;
  }

  std::atomic<uint64_t> next{0}, acked{0}, failed{0}, sent{0};
  std::mutex merge;
  std::vector<double> latencies;
  std::vector<std::string> acked_keys;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));

  std::vector<std::thread> workers;
  for (int w = 0; w < connections; ++w) {
    workers.emplace_back([&] {
      httplib::Client client(url);
      client.set_keep_alive(true);
      client.set_connection_timeout(2, 0);
      client.set_read_timeout(15, 0);
      client.enable_server_certificate_verification(false);  // loopback bench only
      std::vector<double> mine;
      std::vector<std::string> keys;
      while (Clock::now() < deadline) {
        const uint64_t index = next++;
        if (index >= count) break;
        const collector::Report report = MakeReport(seed, index, fixed_time, sign_text);
        const std::string target = Target(report);
        bool ok = false;
        do {
          const auto begin = Clock::now();
          auto res = client.Get(target.c_str());
          ++sent;
          if (res && res->status == 200 && res->body == "{\"code\":0}") {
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
      "\"rate\": %.1f, \"p50_ms\": %.3f, \"p99_ms\": %.3f}\n",
      static_cast<unsigned long long>(acked.load()), static_cast<unsigned long long>(failed.load()),
      static_cast<unsigned long long>(sent.load()), elapsed,
      elapsed > 0 ? static_cast<double>(acked.load()) / elapsed : 0.0, pct(0.5), pct(0.99));
  return failed.load() == 0 ? 0 : 1;
}
