#include "front_stats.h"

namespace collector {

const char* CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::kHandshakeTimeout:
      return "handshake_timeout";
    case CloseReason::kIdleTimeout:
      return "idle_timeout";
    case CloseReason::kRequestTimeout:
      return "request_timeout";
    case CloseReason::kWriteTimeout:
      return "write_timeout";
    case CloseReason::kPerAddress:
      return "per_address_cap";
    case CloseReason::kEvicted:
      return "total_cap_evicted";
    case CloseReason::kRequestCap:
      return "request_cap";
    case CloseReason::kLifetime:
      return "lifetime";
    case CloseReason::kRefused:
      return "refused_request";
    case CloseReason::kCount:
      break;
  }
  return "other";
}

void FrontStats::CountRequest(const std::string& path, int status) {
  const std::string& label = known_paths_.count(path) != 0 ? path : std::string("other");
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_[{label, status}];
}

std::string FrontStats::Text(const std::string& prefix) const {
  std::string text = "# TYPE " + prefix + "requests_total counter\n";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, count] : requests_) {
      text += prefix + "requests_total{path=\"" + key.first + "\",status=\"" +
              std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
  }
  text += "# TYPE " + prefix + "tls_handshakes_total counter\n";
  text += prefix + "tls_handshakes_total{kind=\"full\"} " + std::to_string(full_.load()) + "\n";
  text += prefix + "tls_handshakes_total{kind=\"resumed\"} " + std::to_string(resumed_.load()) +
          "\n";
  text += "# TYPE " + prefix + "open_connections gauge\n";
  text += prefix + "open_connections " + std::to_string(open_.load()) + "\n";
  text += "# TYPE " + prefix + "connections_closed_total counter\n";
  for (size_t i = 0; i < closed_.size(); ++i) {
    text += prefix + "connections_closed_total{bound=\"" +
            CloseReasonName(static_cast<CloseReason>(i)) + "\"} " +
            std::to_string(closed_[i].load()) + "\n";
  }
  return text;
}

}  // namespace collector
