// The collector's HTTP(S) front: report intake, dashboard, CSV export.
#pragma once

#include <memory>
#include <string>

#include "batch_writer.h"
#include "config.h"
#include "http_front.h"

namespace collector {

class CollectorServer {
 public:
  CollectorServer(Config config, std::unique_ptr<Store> store);
  ~CollectorServer();
  CollectorServer(const CollectorServer&) = delete;
  CollectorServer& operator=(const CollectorServer&) = delete;

  // Binds the listening socket; false (with the reason) when it cannot.
  bool Bind(std::string* error);
  int port() const { return http_.port(); }
  // Serves until Stop (from any thread).
  void Run() { http_.Run(); }
  void Stop() { http_.Stop(); }

 private:
  void Handle(const HttpRequest& req, HttpResponse& res);
  void Intake(const HttpRequest& req, HttpResponse& res);
  void Dashboard(const HttpRequest& req, HttpResponse& res, bool csv);

  Config config_;
  BatchWriter writer_;
  HttpFront http_;
};

}  // namespace collector
