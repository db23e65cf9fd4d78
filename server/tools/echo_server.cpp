// The benchmark's reference: the collector's HTTP stack and settings with a
// handler that only answers {"code":0}.
//   collector_echo --listen=127.0.0.1:0 --port-file=F [--threads=N]
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", port_file;
  int port = 0, threads = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--listen=", 0) == 0) {
      const std::string value = arg.substr(9);
      host = value.substr(0, value.rfind(':'));
      port = std::stoi(value.substr(value.rfind(':') + 1));
    } else if (arg.rfind("--port-file=", 0) == 0) {
      port_file = arg.substr(12);
    } else if (arg.rfind("--threads=", 0) == 0) {
      threads = std::stoi(arg.substr(10));
    }
  }
  httplib::Server http;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_keep_alive_max_count(1000);
  http.set_keep_alive_timeout(5);
  http.set_payload_max_length(8192);
  http.set_tcp_nodelay(true);
  http.Get("/api/count/flow", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"code\":0}", "application/json");
  });
  const int bound = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return 1;
  if (!port_file.empty()) std::ofstream(port_file) << bound << "\n";
  return http.listen_after_bind() ? 0 : 1;
}
