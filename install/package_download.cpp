#include "package_download.h"

#include "build_settings.h"
#include "net/ensure_dir.h"

namespace install {
namespace {

// One attempt into a fresh file held in `package`; the file's length, or -1
// when there is no file (not created, or deleted after a failed transfer).
int64_t Attempt(const net::HttpClient& client, net::DownloadProgressReceiver* receiver,
                const std::string& url, const std::string& dns_server,
                const std::wstring& package_path, sys::HeldFile& package) {
  package.Close();  // the previous attempt's handle would keep the old file in place
  net::EnsureParentDir(package_path);
  package = sys::HeldFile::CreateFresh(package_path);
  if (!package.valid()) return -1;
  if (!client.DownloadFile(receiver, url.c_str(), dns_server, package)) {
    package.Delete();
    return -1;
  }
  return package.Size();
}

}  // namespace

ObtainedPackage DownloadPackage(const std::string& url, const std::wstring& package_path,
                                net::DownloadProgressReceiver* receiver,
                                const std::atomic<bool>& stop) {
  const net::HttpClient client;
  ObtainedPackage obtained;
  obtained.result = DownloadResult::kStopped;
  if (stop) return obtained;
  int64_t size = Attempt(client, receiver, url, std::string(), package_path, obtained.file);
  if (size < kMinPackageSize) {
    for (const char* dns_server : build_settings::kDnsRetryList) {
      if (stop) return obtained;
      size = Attempt(client, receiver, url, dns_server, package_path, obtained.file);
      if (size > kMinPackageSize) break;
    }
  }
  if (stop) return obtained;
  obtained.result = size >= kMinPackageSize ? DownloadResult::kObtained : DownloadResult::kFailed;
  if (obtained.result == DownloadResult::kFailed) obtained.file.Close();
  return obtained;
}

}  // namespace install
