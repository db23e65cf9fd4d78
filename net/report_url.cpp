// The report URL and its signature: no network and no Windows, so the native
// fuzzing build runs it as it is.
#include "net/report_url.h"

#include "build_settings.h"
#include "net/md5.h"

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

}  // namespace net
