// The collector's HTTP(S) front: report intake, dashboard, CSV export, and
// /healthz and /metrics for the operator (on their own address when set).
#pragma once

#include <memory>
#include <string>

#include "batch_writer.h"
#include "config.h"
#include "http_front.h"
#include "login_throttle.h"
#include "task_pool.h"

namespace collector {

class CollectorServer {
 public:
  CollectorServer(Config config, std::unique_ptr<Store> store);
  ~CollectorServer();
  CollectorServer(const CollectorServer&) = delete;
  CollectorServer& operator=(const CollectorServer&) = delete;

  // Binds the listening sockets; false (with the reason) when it cannot.
  bool Bind(std::string* error);
  int port() const { return http_.port(); }
  int ops_port() const { return ops_ ? ops_->port() : 0; }
  // Serves until Stop (from any thread).
  void Run();
  void Stop();

 private:
  void Handle(const HttpRequest& req, HttpFront::Respond respond, bool ops);
  void Intake(const HttpRequest& req, HttpFront::Respond respond);
  HttpResponse Dashboard(const HttpRequest& req, bool csv);
  HttpResponse Health();
  HttpResponse Metrics() const;
  // Work that may wait on the database, away from the event loop.
  void Later(std::function<HttpResponse()> work, HttpFront::Respond respond);

  Config config_;
  std::string session_key_;  // signs dashboard cookies; new at every start
  LoginThrottle logins_;
  // Destroyed in reverse: the pool's tasks and the writer's completions still
  // reach the fronts, so those go last.
  HttpFront http_;
  std::unique_ptr<HttpFront> ops_;
  BatchWriter writer_;
  TaskPool pool_;
};

}  // namespace collector
