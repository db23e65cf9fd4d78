#include "package_download.h"

#include "build_settings.h"
#include "sys/shell.h"

namespace install {

DownloadResult DownloadPackage(const std::string& url, const std::wstring& package_path,
                               net::DownloadProgressReceiver* receiver,
                               const std::atomic<bool>& stop) {
  const net::HttpClient client;
  if (stop) return DownloadResult::kStopped;
  client.DownloadFile(receiver, url.c_str(), std::string(), package_path);
  if (sys::QueryFileSize(package_path) < kMinPackageSize) {
    for (const char* dns_server : build_settings::kDnsRetryList) {
      if (stop) return DownloadResult::kStopped;
      client.DownloadFile(receiver, url.c_str(), dns_server, package_path);
      if (sys::QueryFileSize(package_path) > kMinPackageSize) break;
    }
  }
  if (stop) return DownloadResult::kStopped;
  return sys::QueryFileSize(package_path) >= kMinPackageSize ? DownloadResult::kObtained
                                                             : DownloadResult::kFailed;
}

}  // namespace install
