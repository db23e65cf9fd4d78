#include "net/report.h"

#include <ctime>

#include "build_settings.h"
#include "net/http_client.h"
#include "net/md5.h"
#include "net/report_url.h"

namespace net {
namespace {

std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

std::string EncodeSpaces(const std::string& url) {
  std::string encoded;
  encoded.reserve(url.size());
  for (const char c : url) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace

std::string ReportSign(const std::string& appid, const std::string& machine_id,
                       const std::string& node, const std::string& time_text) {
  const std::string input = appid + machine_id + node + time_text + build_settings::kReportSignText;
  Md5 md5;
  md5.Update(input.data(), input.size());
  return md5.HexDigest();
}

std::string BuildReportUrlFor(const std::string& base_url, const ReportContext& context,
                              const std::string& machine_id, const char* appid, const char* node,
                              const char* fathernode, const char* pos, int64_t unix_time) {
  const std::string time_text = std::to_string(static_cast<long long>(unix_time));
  const std::string sign = ReportSign(TextOrEmpty(appid), machine_id, TextOrEmpty(node), time_text);
  const std::string bdvid = context.bdvid.empty() ? "empty" : context.bdvid;
  // The values go in as they are: the server expects them unescaped.
  const std::string url = base_url + "/api/count/flow?data={\"appid\":\"" + TextOrEmpty(appid) +
                          "\",\"mac\":\"" + machine_id + "\",\"appver\":\"" + context.appver +
                          "\",\"fathernode\":\"" + TextOrEmpty(fathernode) + "\",\"node\":\"" +
                          TextOrEmpty(node) + "\",\"time\":\"" + time_text + "\",\"pos\":\"" +
                          TextOrEmpty(pos) + "\",\"sign\":\"" + sign + "\",\"bdvid\":\"" + bdvid +
                          "\"}";
  return EncodeSpaces(url);
}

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
  client.InitLibCurl();
  std::string body;
  client.Get(url, &body, std::wstring());
}

void SendReport(const ReportContext& context, const std::string& machine_id, const char* appid,
                const char* node, const char* fathernode, const char* pos) {
  SendReportTo(build_settings::kStatsBaseUrl, context, machine_id, appid, node, fathernode, pos);
}

}  // namespace net
