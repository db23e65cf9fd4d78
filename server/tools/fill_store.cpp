// Writes many reports straight into a store, through the collector's own batch
// path, for the dashboard benchmark: machines spread over days and channels,
// each running some of the funnel's steps.
//   collector_fill --database=PATH --reports=N [--days=30] [--channels=40]
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "day_text.h"
#include "store.h"

int main(int argc, char** argv) {
  std::string database;
  long long reports = 1000000;
  int days = 30, channels = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--database=", 0) == 0) database = arg.substr(11);
    if (arg.rfind("--reports=", 0) == 0) reports = std::stoll(arg.substr(10));
    if (arg.rfind("--days=", 0) == 0) days = std::stoi(arg.substr(7));
    if (arg.rfind("--channels=", 0) == 0) channels = std::stoi(arg.substr(11));
  }
  std::string error;
  auto store = collector::OpenStore(database, false, &error);
  if (!store) {
    std::fprintf(stderr, "fill: %s\n", error.c_str());
    return 1;
  }
  // The fixed seed repeats the same draws on each run; the times still move, as they are counted
  // back from now.
  std::mt19937_64 random(42);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<collector::StoredReport> batch;
  long long written = 0, machine = 0;
  while (written < reports) {
    // Goes back between 0 and days * 86400 - 1 seconds. The ULL suffix makes the product 64 bits
    // wide.
    const int64_t time = now - static_cast<int64_t>(random() % (days * 86400ULL));
    const int channel = static_cast<int>(random() % channels);
    char mac[40];
    // The counter padded to 32 hex digits, so no two machines of a run share a mac.
    std::snprintf(mac, sizeof(mac), "%032llx", machine++);
    // One roll picks the whole path. Below 60 is inst, install, succeed; 60 to 69 is inst,
    // install, error; 70 to 84 is inst, iclose; from 85 on the machine stops at inst.
    const unsigned roll = static_cast<unsigned>(random() % 100);
    std::vector<const char*> nodes = {"inst"};
    if (roll < 70) nodes.push_back("install");
    if (roll < 60) nodes.push_back("succeed");
    if (roll >= 60 && roll < 70) nodes.push_back("error");
    if (roll >= 70 && roll < 85) nodes.push_back("iclose");
    for (size_t k = 0; k < nodes.size(); ++k) {
      collector::StoredReport r;
      r.appid = "clipmorph";
      r.mac = mac;
      r.appver = "1.0.3.27";
      r.node = nodes[k];
      r.fathernode = k == 0 ? "" : "inst";
      // Several bdvid values share a pos: channel 13 gives web5 and 13.
      r.pos = "web" + std::to_string(channel % 8);
      r.bdvid = std::to_string(channel);
      r.sign = "0";
      r.time = time + static_cast<int64_t>(k) * 20;
      r.received = r.time;
      // Taken from the step's own time, so a machine's steps can fall on two days.
      r.day = collector::DayOf(r.time, 480);
      batch.push_back(std::move(r));
    }
    // The second condition flushes the last, smaller batch. It is tested after a whole machine, so
    // a machine's steps stay in one batch and the total can pass --reports by up to two.
    if (batch.size() >= 20000 || written + static_cast<long long>(batch.size()) >= reports) {
      const collector::BatchResult result = store->WriteBatch(batch, {});
      if (!result.ok) {
        std::fprintf(stderr, "fill: %s\n", result.error.c_str());
        return 1;
      }
      written += static_cast<long long>(batch.size());
      batch.clear();
    }
  }
  std::printf("{\"reports\": %lld, \"machines\": %lld}\n", written, machine);
  return 0;
}
