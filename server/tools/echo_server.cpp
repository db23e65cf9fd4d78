// The benchmark's reference: the collector's HTTP front and settings with a
// handler that only answers {"code":0}.
//   collector_echo --listen=127.0.0.1:0 --port-file=F [--threads=N]
//                  [--tls-cert=PEM --tls-key=PEM]
#include <signal.h>

#include <fstream>
#include <string>

#include "http_front.h"

int main(int argc, char** argv) {
  collector::HttpFrontOptions options;
  std::string port_file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--listen=", 0) == 0) {
      const std::string value = arg.substr(9);
      options.host = value.substr(0, value.rfind(':'));
      options.port = std::stoi(value.substr(value.rfind(':') + 1));
    } else if (arg.rfind("--port-file=", 0) == 0) {
      port_file = arg.substr(12);
    } else if (arg.rfind("--threads=", 0) == 0) {
      options.threads = std::stoi(arg.substr(10));
    } else if (arg.rfind("--tls-cert=", 0) == 0) {
      options.tls_cert = arg.substr(11);
    } else if (arg.rfind("--tls-key=", 0) == 0) {
      options.tls_key = arg.substr(10);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  collector::HttpFront http(options, [](const collector::HttpRequest&,
                                        collector::HttpFront::Respond respond) {
    collector::HttpResponse res;
    res.body = "{\"code\":0}";
    respond(std::move(res));
  });
  std::string error;
  if (!http.Bind(&error)) return 1;
  if (!port_file.empty()) std::ofstream(port_file) << http.port() << "\n";
  http.Run();
  return 0;
}
