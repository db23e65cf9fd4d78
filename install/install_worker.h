// The install engine's one long job: download the product package, unpack it
// into the install folder, write the records, shortcuts and shell integration,
// and start the product as the desktop user.
//
// The engine owns no window. Its owner (the wizard) hands it a copy of the
// facts of the run, callbacks for what the user should see, and a shared
// signal block; RunInstall then runs synchronously on the caller's thread
// (the background thread in the program, the test's thread in tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/report.h"
#include "net/report_sender.h"
#include "sys/owned_handle.h"

namespace install {

// Shared between the owner and a running install; either side may outlive the other.
struct InstallSignals {
  // Set by the owner once the user has confirmed the exit: the engine stops at
  // the next safe point (aborting a running transfer) and never starts the product.
  std::atomic<bool> stop{false};
  // Set by the engine once the installation has succeeded, before its sink hears of it.
  std::atomic<bool> finished{false};
  // Signalled by the owner once the user sees a successful run's result (the
  // finish page painted). The "succeed" report waits for it, up to
  // kResultShownWaitMs: its connection would slow that paint.
  sys::OwnedHandle result_shown{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  void MarkResultShown() const {
    if (result_shown.valid()) SetEvent(result_shown.get());
  }
};

inline constexpr unsigned kResultShownWaitMs = 300;

enum class InstallResult {
  kSucceeded,       // everything ran; the product was started
  kDownloadFailed,  // no usable package after the first attempt and all retries
  kUnpackFailed,    // package not a zip archive, or an entry could not be written
  kDiskFull,        // the install volume is full, or too small for the package
  kStopped,         // the owner asked to stop; nothing more was done
};

// The facts of one run, copied by the owner before the progress page is shown.
struct InstallContext {
  std::wstring install_dir;  // ends with a backslash; created by the owner
  int os_bits = 32;          // 32 or 64
  net::ReportContext report;
  std::string machine_id;
  std::string package_url;  // empty: the product's package address
  // Takes the run's reports in turn with the owner's; none: they are sent on the
  // engine's thread.
  std::shared_ptr<net::ReportSender> reports;
};

// What the user should see. Called on the engine's thread; the owner posts the
// values to its UI thread and drops them once its window is gone. Any member
// may be empty.
struct InstallSink {
  // Download share of the bar, 2 to 50 (not rounded); called only while both
  // byte counts are known and non-zero.
  std::function<void(double percent)> download_progress;
  // 50 up to just under 95 while unpacking (each new value as entries are
  // done), then 96 and 97.
  std::function<void(int percent)> progress;
  // The page switch, called once at the end: kSucceeded -> finish page; a
  // failure -> its text on the progress page; kStopped -> nothing to show.
  std::function<void(InstallResult result)> done;
};

// Runs one installation to its end. Sets signals->finished on success before
// the sink is told, and then hands over the usage report "succeed" under
// "install" ("error" on a failure, none when stopped).
InstallResult RunInstall(const InstallContext& context, const InstallSink& sink,
                         const std::shared_ptr<InstallSignals>& signals);

// The download share of the bar for a transfer's byte counts, or a negative
// value while either count is 0 (nothing to show yet).
double DownloadPercent(int64_t total, int64_t downloaded);

// Starts the installed product as the desktop user with the install folder as
// working folder (the finish page's open button uses this too).
bool LaunchProduct(const std::wstring& install_dir, int os_bits);

}  // namespace install
