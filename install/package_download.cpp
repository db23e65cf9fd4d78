#include "package_download.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <utility>

#include "build_settings.h"
#include "digest_pipe.h"
#include "package_check.h"
#include "package_signature.h"
#include "sys/owned_handle.h"
#include "sys/support_log.h"

namespace install {
namespace {

// The signature file is tiny; anything larger is not one.
constexpr size_t kMaxSignatureFile = 4096;

void LogVerdict(PackageCheck check, bool signed_build, bool signature_found) {
  const char* verdict = "accepted, signature good";
  if (check == PackageCheck::kNotAnArchive) verdict = "refused, not a zip archive";
  if (check == PackageCheck::kBadSignature) {
    verdict = signature_found ? "refused, signature wrong" : "refused, signature missing";
  }
  if (check == PackageCheck::kAccepted && !signed_build) verdict = "accepted, signatures not checked";
  sys::Log("package check: %s", verdict);
}

// Lets a side transfer be stopped with the package's, without showing its progress.
class StopOnlyReceiver : public net::DownloadProgressReceiver {
 public:
  explicit StopOnlyReceiver(net::DownloadProgressReceiver* package) : package_(package) {}
  bool OnDownloadProgress(int64_t, int64_t, double) override { return true; }
  bool StopRequested() const override { return package_ && package_->StopRequested(); }

 private:
  net::DownloadProgressReceiver* const package_;
};

// Passes the package's progress on, and calls `on_body` at its first bytes: by
// then the server has answered this attempt's request for the package.
class BodyWatch : public net::DownloadProgressReceiver {
 public:
  BodyWatch(net::DownloadProgressReceiver* outer, std::function<void()> on_body)
      : outer_(outer), on_body_(std::move(on_body)) {}
  bool OnDownloadProgress(int64_t total, int64_t received, double speed) override {
    if (received > 0 && on_body_) {
      on_body_();
      on_body_ = nullptr;
    }
    return !outer_ || outer_->OnDownloadProgress(total, received, speed);
  }
  bool StopRequested() const override { return outer_ && outer_->StopRequested(); }

 private:
  net::DownloadProgressReceiver* const outer_;
  std::function<void()> on_body_;
};

// A fetch run on a thread of its own; when no thread can be had, Take runs it
// on the caller's thread.
class SignatureBeside {
 public:
  using Fetch = std::function<bool(std::string*)>;

  explicit SignatureBeside(Fetch fetch) : fetch_(std::move(fetch)) {
    thread_ = sys::OwnedHandle(CreateThread(nullptr, 0, &ThreadMain, this, 0, nullptr));
    ran_ = thread_.valid();
  }
  ~SignatureBeside() { Wait(); }
  SignatureBeside(const SignatureBeside&) = delete;
  SignatureBeside& operator=(const SignatureBeside&) = delete;

  // Waits for the fetch; false when it failed.
  bool Take(std::string* bytes) {
    Wait();
    if (!ran_) {
      fetched_ = fetch_(&bytes_);
      ran_ = true;
    }
    if (!fetched_) return false;
    *bytes = std::move(bytes_);
    return true;
  }

 private:
  static DWORD WINAPI ThreadMain(void* self) {
    auto* beside = static_cast<SignatureBeside*>(self);
    beside->fetched_ = beside->fetch_(&beside->bytes_);
    return 0;
  }
  void Wait() {
    if (!thread_.valid()) return;
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.Reset();
  }

  const Fetch fetch_;
  std::string bytes_;
  bool fetched_ = false;
  bool ran_ = false;  // on the thread (or once Take ran it)
  sys::OwnedHandle thread_;
};

class Attempts {
 public:
  Attempts(const std::string& url, const sys::PrivateDir& folder, const std::wstring& name,
           net::DownloadProgressReceiver* receiver)
      : url_(url),
        folder_(folder),
        package_name_(name),
        signature_name_(name + L".sig"),
        receiver_(receiver),
        public_key_(PublicKeyFromHex(build_settings::kPackagePublicKey)) {}

  // One attempt through `dns_server` (empty: the system's), held in `package`:
  // it continues the bytes of a transfer that broke before, else it writes a fresh
  // file. The file's length, or -1 when there is no package (not created, deleted
  // after a failed transfer or a failed check, broken bytes kept for the next
  // attempt, or a whole package whose signature could not be fetched, kept while
  // the next attempt fetches only that). A package that the first or final
  // judgement would take must also pass the check: a bad package counts as no package.
  int64_t Run(const std::string& dns_server, sys::HeldFile& package) {
    ++attempt_;
    if (dns_server.empty()) {
      sys::Log("download attempt %d, system DNS", attempt_);
    } else {
      sys::Log("download attempt %d, DNS list entry %d: %s", attempt_, attempt_ - 1,
               dns_server.c_str());
    }
    // Once the package's body flows, its signature comes on a thread of its own
    // (transfers share nothing), so that its round trips hide behind the package's.
    StopOnlyReceiver signature_receiver(receiver_);  // outlives the thread
    std::unique_ptr<SignatureBeside> beside;
    const auto fetch_beside = [&] {
      if (beside || public_key_.empty()) return;
      beside = std::make_unique<SignatureBeside>(
          [this, &signature_receiver, dns_server](std::string* bytes) {
            return FetchSignature(client_, &signature_receiver, dns_server, bytes);
          });
    };
    BodyWatch package_receiver(receiver_, fetch_beside);
    if (!awaiting_signature_) {
      if (!partial_.Resumable() || !package.valid()) {
        partial_ = net::PartialDownload();
        package.Delete();  // the previous attempt's file, through its own handle
        package = sys::HeldFile::CreateIn(folder_.handle(), folder_.path(), package_name_);
        if (!package.valid()) return -1;
        written_.CutBack();
      }
      // The package is hashed as it arrives (and as a continued transfer adds to
      // it), on a thread of its own, so the signature check need not read it all again.
      package.Watch(&written_);
      const bool downloaded =
          client_.DownloadFile(&package_receiver, url_.c_str(), dns_server, package, &partial_);
      package.Watch(nullptr);
      if (!downloaded) {
        if (!partial_.Resumable()) package.Delete();
        return -1;
      }
    }
    const int64_t size = package.Size();
    if (size < kMinPackageSize) {
      sys::Log("package too small: %lld bytes", static_cast<long long>(size));
      return size;
    }
    std::string signature;
    const bool signature_fetched =
        !public_key_.empty() && (beside ? beside->Take(&signature)
                                        : FetchSignature(client_, receiver_, dns_server, &signature));
    awaiting_signature_ = !public_key_.empty() && !signature_fetched;
    if (awaiting_signature_) {
      sys::Log("package check: signature missing, the package is kept for the next attempt");
      return -1;
    }
    const PackageCheck check = CheckPackage(package, signature, public_key_, written_.Drained());
    LogVerdict(check, !public_key_.empty(), !signature.empty());
    if (check != PackageCheck::kAccepted) {
      package.Delete();
      return -1;
    }
    return size;
  }

  // After the last attempt nothing is kept: no broken transfer's bytes, no
  // package without its signature.
  void Discard(sys::HeldFile& package) {
    package.Delete();
    partial_ = net::PartialDownload();
    awaiting_signature_ = false;
  }

 private:
  // The signature published beside the package, fetched the same way into
  // `bytes`; false when it could not be fetched.
  // `receiver` ends the transfer on a stop; after the package its progress is that
  // of a whole file, which the finished package has shown already.
  bool FetchSignature(const net::HttpClient& client, net::DownloadProgressReceiver* receiver,
                      const std::string& dns_server, std::string* bytes) const {
    bytes->clear();
    sys::HeldFile file =
        sys::HeldFile::CreateIn(folder_.handle(), folder_.path(), signature_name_);
    if (!file.valid()) return false;
    const std::string signature_url = url_ + ".sig";
    const bool fetched = client.DownloadFile(receiver, signature_url.c_str(), dns_server, file);
    if (fetched) {
      bytes->resize(kMaxSignatureFile + 1);
      const int64_t got = file.ReadAt(0, &(*bytes)[0], bytes->size());
      bytes->resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    file.Delete();
    return fetched;
  }

  const net::HttpClient client_;
  const std::string url_;
  const sys::PrivateDir& folder_;
  const std::wstring package_name_;
  const std::wstring signature_name_;
  net::DownloadProgressReceiver* const receiver_;
  const std::string public_key_;
  net::PartialDownload partial_;
  bool awaiting_signature_ = false;
  DigestPipe written_;  // of the package's bytes so far
  int attempt_ = 0;
};

}  // namespace

ObtainedPackage DownloadPackage(const std::string& url, const sys::PrivateDir& folder,
                                const std::wstring& name,
                                net::DownloadProgressReceiver* receiver,
                                const std::atomic<bool>& stop) {
  Attempts attempts(url, folder, name, receiver);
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
  if (obtained.result == DownloadResult::kFailed) attempts.Discard(obtained.file);
  return obtained;
}

}  // namespace install
