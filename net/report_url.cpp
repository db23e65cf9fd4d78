// The report URL and its signature: no network and no Windows, so the native
// fuzzing build runs it as it is.
#include "net/report_url.h"

#include "build_settings.h"
#include "net/md5.h"
#include "net/report_value.h"

namespace net {
namespace {

std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// A report value as it goes into the URL (the signature input keeps the raw text).
std::string Field(const char* text) { return EncodeReportValue(TextOrEmpty(text)); }
std::string Field(const std::string& text) { return EncodeReportValue(text); }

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
  // Each value is encoded on its own; the JSON frame stays as the server has always read it.
  return base_url + "/api/count/flow?data={\"appid\":\"" + Field(appid) + "\",\"mac\":\"" +
         Field(machine_id) + "\",\"appver\":\"" + Field(context.appver) +
         "\",\"fathernode\":\"" + Field(fathernode) + "\",\"node\":\"" + Field(node) +
         "\",\"time\":\"" + time_text + "\",\"pos\":\"" + Field(pos) + "\",\"sign\":\"" + sign +
         "\",\"bdvid\":\"" + Field(bdvid) + "\"}";
}

}  // namespace net
