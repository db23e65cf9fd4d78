// The installer's wizard window: five pages stacked in "maintab" (welcome,
// custom folder, progress, finish, licence), the install start, the progress
// display and what a close request does.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "install/install_worker.h"
#include "net/report.h"
#include "net/report_sender.h"
#include "toolkit/core/event.h"
#include "toolkit/nbase/weak_callback.h"
#include "toolkit/window/window_impl_base.h"
#include "ui/icon_handle.h"

namespace ui {
class Box;
class Button;
class Label;
class Progress;
}  // namespace ui

// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX: no maximise box.
inline constexpr DWORD kWizardStyle = 0x00CE0000;

class ExePageWnd;

// The wizard's window object with its layout read and its images decoding on a
// helper thread (UI thread, after the skin has started), so that this work
// overlaps the rest of the start-up. A layout that cannot be read is reported
// when the window is shown. Its reports and the install's go out through `reports`.
std::unique_ptr<ExePageWnd> PrepareWizardWindow(std::shared_ptr<net::ReportSender> reports);
// Creates the prepared wizard's window, centres it on its monitor's work area,
// shows and activates it. The toolkit owns the window object from then on and
// frees it with its window.
bool ShowWizardWindow(std::unique_ptr<ExePageWnd> wnd);

class ExePageWnd : public ui::WindowImplBase {
 public:
  enum Page {
    kWelcomePage = 0,
    kCustomPage = 1,
    kProgressPage = 2,
    kFinishPage = 3,
    kLicencePage = 4
  };

  explicit ExePageWnd(std::shared_ptr<net::ReportSender> reports);
  ~ExePageWnd() override;

  // The exit prompt's OK: hides the wizard at once, stops the install run,
  // hands over "iclose" and ends the program.
  void ConfirmExit();

 protected:
  std::wstring GetWindowClassName() const override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void InitWindow() override;
  std::wstring GetSkinFolder() override;
  std::wstring GetSkinFile() override;

 private:
  bool HandleClick(const ui::EventArgs& args);
  void ShowPage(int index);

  // Install folder (custom page).
  void InitInstallFolder();
  void BrowseForFolder();

  void ShowLicence();
  void StartInstall();
  // The progress page's retry after a failed run: the worker again, from the
  // download, into the same folder.
  void RetryInstall();
  void RunWorker();
  install::InstallSink MakeInstallSink();
  void OpenProduct();

  // Close handling.
  bool finished() const { return signals_->finished.load(); }
  void OnCloseButton();
  void ShowExitPrompt();
  void EndProgram();

  // Progress page, UI thread.
  void ShowDownloadProgress(double percent);
  void ShowInstallProgress(int percent);
  void ShowInstallResult(install::InstallResult result);

  // Hands the report over and returns at once.
  void SendUiReport(const char* node, const char* fathernode, int delay_ms = 0) const;
  void CloseReports() const;
  void SetIcons();

  int os_bits_ = 32;
  std::wstring install_dir_;  // always ends with a backslash
  std::wstring licence_text_;
  net::ReportContext report_;
  // Sends in turn, off the UI thread; shared with the install runs.
  std::shared_ptr<net::ReportSender> reports_;
  // Shared with a running install: its `finished` flag and the stop request.
  std::shared_ptr<install::InstallSignals> signals_;
  std::string machine_id_;
  ui::Box* pages_ = nullptr;
  ui::Progress* progress_ = nullptr;
  ui::Label* progress_msg_ = nullptr;
  ui::Button* retry_ = nullptr;  // hidden until a run has failed
  // Alive while an exit prompt is open: at most one at a time.
  std::weak_ptr<nbase::WeakFlag> prompt_alive_;
  IconHandle large_icon_;
  IconHandle small_icon_;
};
