#include "package_download.h"

#include "build_settings.h"
#include "package_check.h"
#include "package_signature.h"
#include "sys/folders.h"

namespace install {
namespace {

// The signature file is tiny; anything larger is not one.
constexpr size_t kMaxSignatureFile = 4096;

class Attempts {
 public:
  Attempts(const std::string& url, const std::wstring& package_path,
           net::DownloadProgressReceiver* receiver)
      : url_(url),
        package_path_(package_path),
        signature_path_(package_path + L".sig"),
        receiver_(receiver),
        public_key_(PublicKeyFromHex(build_settings::kPackagePublicKey)) {}

  // One attempt through `dns_server` (empty: the system's), held in `package`:
  // it continues the bytes of a transfer that broke before, else it writes a fresh
  // file. The file's length, or -1 when there is no package (not created, deleted
  // after a failed transfer or a failed check, or broken bytes kept for the next
  // attempt). A package that the first or final judgement would take must also
  // pass the check: a bad package counts as no package.
  int64_t Run(const std::string& dns_server, sys::HeldFile& package) {
    if (!partial_.Resumable() || !package.valid()) {
      partial_ = net::PartialDownload();
      package.Close();  // the previous attempt's handle would keep the old file in place
      sys::CreateParentDirs(package_path_);
      package = sys::HeldFile::CreateFresh(package_path_);
      if (!package.valid()) return -1;
      written_.CutBack();
    }
    // The package is hashed as it arrives (and as a continued transfer adds to
    // it), so the signature check need not read it all again.
    package.Watch(&written_);
    const bool downloaded =
        client_.DownloadFile(receiver_, url_.c_str(), dns_server, package, &partial_);
    package.Watch(nullptr);
    if (!downloaded) {
      if (!partial_.Resumable()) package.Delete();
      return -1;
    }
    const int64_t size = package.Size();
    if (size < kMinPackageSize) return size;
    if (CheckPackage(package, Signature(dns_server), public_key_, &written_) !=
        PackageCheck::kAccepted) {
      package.Delete();
      return -1;
    }
    return size;
  }

  // After the last attempt nothing is continued: a broken transfer's bytes go.
  void DropPartial(sys::HeldFile& package) {
    if (!partial_.Resumable()) return;
    package.Delete();
    partial_ = net::PartialDownload();
  }

 private:
  // The signature published beside the package, fetched the same way; empty when
  // this build checks none or there is none.
  std::string Signature(const std::string& dns_server) const {
    if (public_key_.empty()) return std::string();
    sys::HeldFile file = sys::HeldFile::CreateFresh(signature_path_);
    if (!file.valid()) return std::string();
    const std::string signature_url = url_ + ".sig";
    std::string bytes;
    // The package's receiver, so that a stop ends this transfer too; its progress
    // is that of a whole file, which the finished package has shown already.
    if (client_.DownloadFile(receiver_, signature_url.c_str(), dns_server, file)) {
      bytes.resize(kMaxSignatureFile + 1);
      const int64_t got = file.ReadAt(0, &bytes[0], bytes.size());
      bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    file.Delete();
    return bytes;
  }

  const net::HttpClient client_;
  const std::string url_;
  const std::wstring package_path_;
  const std::wstring signature_path_;
  net::DownloadProgressReceiver* const receiver_;
  const std::string public_key_;
  net::PartialDownload partial_;
  RunningDigest written_;  // of the package's bytes so far
};

}  // namespace

ObtainedPackage DownloadPackage(const std::string& url, const std::wstring& package_path,
                                net::DownloadProgressReceiver* receiver,
                                const std::atomic<bool>& stop) {
  Attempts attempts(url, package_path, receiver);
  ObtainedPackage obtained;
  obtained.result = DownloadResult::kStopped;
  if (stop) return obtained;
  int64_t size = attempts.Run(std::string(), obtained.file);
  if (size < kMinPackageSize) {
    for (const char* dns_server : build_settings::kDnsRetryList) {
      if (stop) return obtained;
      size = attempts.Run(dns_server, obtained.file);
      if (size > kMinPackageSize) break;
    }
  }
  if (stop) return obtained;
  obtained.result = size >= kMinPackageSize ? DownloadResult::kObtained : DownloadResult::kFailed;
  if (obtained.result == DownloadResult::kFailed) {
    attempts.DropPartial(obtained.file);
    obtained.file.Close();
  }
  return obtained;
}

}  // namespace install
