#include "install_worker.h"

#include <windows.h>

#include "install_records.h"
#include "main_exe.h"
#include "package_download.h"
#include "profile/product_profile.h"
#include "shell_integration.h"
#include "shortcuts.h"
#include "staged_switch.h"
#include "sys/folders.h"
#include "sys/launch.h"
#include "sys/private_dir.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "unpack.h"

namespace install {
namespace {

// Passes the transfer's progress to the sink; the transfer asks it for a stop.
class DownloadProgress : public net::DownloadProgressReceiver {
 public:
  DownloadProgress(const InstallSink& sink, const std::atomic<bool>& stop)
      : sink_(sink), stop_(stop) {}

  bool OnDownloadProgress(int64_t total, int64_t received, double) override {
    const double percent = DownloadPercent(total, received);
    if (percent >= 0 && sink_.download_progress) sink_.download_progress(percent);
    return true;
  }

  bool StopRequested() const override { return stop_; }

 private:
  const InstallSink& sink_;
  const std::atomic<bool>& stop_;
};

class InstallRun {
 public:
  InstallRun(const InstallContext& context, const InstallSink& sink,
             const std::shared_ptr<InstallSignals>& signals)
      : context_(context),
        sink_(sink),
        signals_(signals ? signals : std::make_shared<InstallSignals>()),
        temp_dir_(sys::GetTempDir()) {}

  InstallResult Run() {
    sys::Log("install: folder %s, %d-bit", sys::WideToUtf8(context_.install_dir).c_str(),
             context_.os_bits);
    // An earlier run that died inside its switch is finished before anything else.
    RecoverInstallFolder(context_.install_dir);
    const std::string url =
        context_.package_url.empty() ? std::string(product::kPackageUrl) : context_.package_url;
    DownloadProgress receiver(sink_, signals_->stop);
    // The user's programs can plant links in the temporary folder; the package
    // goes into a new folder of the installer's own there, removed at the end.
    // Folders that killed runs left there (their packages went with them) go first.
    const int leftovers = sys::PrivateDir::RemoveLeftovers(temp_dir_, product::kInstallNameW);
    if (leftovers > 0) sys::Log("removed %d package folders of earlier runs", leftovers);
    const sys::PrivateDir package_dir =
        sys::PrivateDir::Create(temp_dir_, product::kInstallNameW);
    if (!package_dir.valid()) return Fail(InstallResult::kDownloadFailed);
    // The package stays held from its creation to its deletion: what is unpacked
    // is what was downloaded, whatever another program does to the path.
    ObtainedPackage package =
        DownloadPackage(url, package_dir, std::wstring(product::kInstallNameW) + L".zip",
                        &receiver, signals_->stop);
    switch (package.result) {
      case DownloadResult::kStopped:
        package.file.Delete();
        return Done(InstallResult::kStopped);
      case DownloadResult::kFailed:
        return Fail(InstallResult::kDownloadFailed);
      case DownloadResult::kObtained:
        break;
    }

    const auto progress = [this](int percent) { Progress(percent); };
    const UnpackResult unpacked =
        UnpackPackage(package.file, context_.install_dir, progress, signals_->stop).result;
    package.file.Delete();
    if (unpacked == UnpackResult::kStopped) return Done(InstallResult::kStopped);
    if (unpacked == UnpackResult::kDiskFull) {
      cause_ = "unpack, disk full";
      return Fail(InstallResult::kDiskFull);
    }
    if (unpacked != UnpackResult::kDone) {
      cause_ = unpacked == UnpackResult::kNotAnArchive ? "unpack, not a zip archive"
                                                       : "unpack, an entry was not written";
      return Fail(InstallResult::kUnpackFailed);
    }

    WriteUninstallEntry(context_.install_dir, context_.os_bits);
    WriteInstallRecord(context_.install_dir, context_.report, context_.machine_id);
    Progress(96);
    CreateShortcuts(context_.install_dir, context_.os_bits);
    RegisterShellIntegration(ShellIntegrationProfile::FromProduct(), context_.install_dir,
                             context_.os_bits);
    Progress(97);
    // The last safe point: after a confirmed exit the product must not start.
    if (signals_->stop) return Done(InstallResult::kStopped);
    const bool started = LaunchProduct(context_.install_dir, context_.os_bits);
    sys::Log("product start: %s", started ? "started" : "failed");
    // The finish page and its close depend on the install only, not on the report.
    signals_->finished = true;
    Done(InstallResult::kSucceeded);
    if (signals_->result_shown.valid()) {
      WaitForSingleObject(signals_->result_shown.get(), kResultShownWaitMs);
    }
    Report("succeed");
    return InstallResult::kSucceeded;
  }

 private:
  void Progress(int percent) const {
    if (sink_.progress) sink_.progress(percent);
  }

  InstallResult Done(InstallResult result) const {
    switch (result) {
      case InstallResult::kSucceeded:
        sys::Log("outcome: succeeded");
        break;
      case InstallResult::kStopped:
        sys::Log("outcome: quit, stopped at the user's request");
        break;
      default:
        sys::Log("outcome: failed, %s", cause_);
    }
    if (sink_.done) sink_.done(result);
    return result;
  }

  InstallResult Fail(InstallResult result) const {
    // Handed to the sender before the owner hears of the failure: a retry
    // clicked at once must not put its "install" ahead of this "error".
    Report("error");
    Done(result);
    return result;
  }

  void Report(const char* node) const {
    if (context_.reports) {
      context_.reports->Send(context_.report, context_.machine_id, node, "install");
    } else {
      net::SendReport(context_.report, context_.machine_id, node, "install");
    }
  }

  const InstallContext& context_;
  const InstallSink& sink_;
  const std::shared_ptr<InstallSignals> signals_;
  const std::wstring temp_dir_;
  const char* cause_ = "download, no usable package after every attempt";
};

}  // namespace

InstallResult RunInstall(const InstallContext& context, const InstallSink& sink,
                         const std::shared_ptr<InstallSignals>& signals) {
  return InstallRun(context, sink, signals).Run();
}

double DownloadPercent(int64_t total, int64_t downloaded) {
  if (total == 0 || downloaded == 0) return -1;
  const double percent = static_cast<double>(downloaded) / static_cast<double>(total) * 50;
  return percent < 2 ? 2 : percent;
}

bool LaunchProduct(const std::wstring& install_dir, int os_bits) {
  return sys::RunAsDesktopUser(MainExePath(install_dir, os_bits), install_dir);
}

}  // namespace install
