// The collector's HTTP(S) front: report intake, dashboard, CSV export.
#pragma once

#include <memory>
#include <string>

#include "batch_writer.h"
#include "config.h"

namespace httplib {
class Server;
}

namespace collector {

class CollectorServer {
 public:
  CollectorServer(Config config, std::unique_ptr<Store> store);
  ~CollectorServer();
  CollectorServer(const CollectorServer&) = delete;
  CollectorServer& operator=(const CollectorServer&) = delete;

  // Binds the listening socket; false (with the reason) when it cannot.
  bool Bind(std::string* error);
  int port() const { return port_; }
  // Serves until Stop (from any thread).
  bool Run();
  void Stop();

 private:
  void Routes();

  Config config_;
  BatchWriter writer_;
  std::unique_ptr<httplib::Server> http_;
  int listen_fd_ = -1;
  int port_ = 0;
};

}  // namespace collector
