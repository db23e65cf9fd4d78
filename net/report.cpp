/*
 * Builds the URL of one report and requests it, blocking until the request ends. SendReport fills
 * in the build's base URL and the run's appid and pos; SendReportTo stamps the current time and
 * uses a client made for this single request.
 */
#include "net/report.h"

#include <ctime>

#include "build_settings.h"
#include "net/http_client.h"
#include "net/report_url.h"
#include "sys/support_log.h"

namespace net {

std::string BuildReportUrl(const ReportContext& context, const std::string& machine_id,
                           const char* appid, const char* node, const char* fathernode,
                           const char* pos, int64_t unix_time) {
  return BuildReportUrlFor(build_settings::kStatsBaseUrl, context, machine_id, appid, node,
                           fathernode, pos, unix_time);
}

void SendReportTo(const std::string& base_url, const ReportContext& context,
                  const std::string& machine_id, const char* appid, const char* node,
                  const char* fathernode, const char* pos) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const std::string url =
      BuildReportUrlFor(base_url, context, machine_id, appid, node, fathernode, pos, now);
  HttpClient client;
  // The result needs no check here: without a handle Get returns a libcurl error code, and the log
  // line below is the only trace of the lost report.
  client.InitLibCurl();
  std::string body;
  const int status = client.Get(url, &body, std::wstring());
  // The node only: the query carries the machine and the signature.
  sys::Log("report %s: HTTP %d", node != nullptr ? node : "", status);
}

void SendReport(const ReportContext& context, const std::string& machine_id, const char* node,
                const char* fathernode) {
  SendReportTo(build_settings::kStatsBaseUrl, context, machine_id, context.appid.c_str(), node,
               fathernode, context.pos.c_str());
}

}  // namespace net
