#include "exe_page_wnd.h"

#include <utility>

#include "install/install_records.h"
#include "message_wnd.h"
#include "profile/product_profile.h"
#include "sys/folders.h"
#include "sys/support_log.h"
#include "sys/system_info.h"
#include "sys/text.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/nbase/thread_manager.h"
#include "ui/folder_dialog.h"
#include "ui/free_space.h"
#include "ui/install_folder.h"
#include "ui/own_resources.h"
#include "ui/progress_relay.h"
#include "ui/progress_text.h"
#include "ui/report_context.h"
#include "ui/thread_ids.h"

namespace {

constexpr int kFirstReportDelayMs = 1000;
constexpr int kCloseDelayMs = 300;
// Progress values reach the bar at most this often (10 a second): each
// one costs the UI thread a frame, and a finer pace shows nothing more.
constexpr int kProgressIntervalMs = 100;

// Posts `show(value)` to the UI thread; `show` is bound to the window's lifetime.
template <typename Show, typename Value>
void PostToUi(const Show& show, Value value) {
  nbase::ThreadManager::PostTask(kThreadUi, [show, value] { show(value); });
}

}  // namespace

std::unique_ptr<ExePageWnd> PrepareWizardWindow(std::shared_ptr<net::ReportSender> reports) {
  auto wnd = std::make_unique<ExePageWnd>(std::move(reports));
  // The product's name is drawn on the first page: its glyphs load with the rest.
  wnd->Prepare({{L"setup_name_pg1", product::kDisplayNameW}});
  return wnd;
}

bool ShowWizardWindow(std::unique_ptr<ExePageWnd> wnd) {
  if (!wnd) return false;
  const std::wstring title = std::wstring(product::kDisplayNameW) + L" -安装程序";
  if (!wnd->Create(nullptr, title, kWizardStyle, 0, true, RECT{})) return false;
  // From here the toolkit frees the object when its window is destroyed.
  ExePageWnd* shown = wnd.release();
  shown->CenterWindow();
  shown->ShowWindow(true, true);
  return true;
}

ExePageWnd::ExePageWnd(std::shared_ptr<net::ReportSender> reports)
    : reports_(std::move(reports)), signals_(std::make_shared<install::InstallSignals>()) {}

ExePageWnd::~ExePageWnd() {
  // A running install keeps its own copies; it must not go on for a window
  // that no longer exists.
  signals_->stop.store(true);
}

std::wstring ExePageWnd::GetWindowClassName() const { return L"installPage"; }

std::wstring ExePageWnd::GetSkinFolder() { return product::kAppIdW; }

std::wstring ExePageWnd::GetSkinFile() { return L"controls.xml"; }

LRESULT ExePageWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CLOSE) {
    if (!finished()) {
      ShowExitPrompt();
      return 0;
    }
    CloseReports();
    PostQuitMessage(0);
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void ExePageWnd::InitWindow() {
  machine_id_ = install::LoadMachineId();
  os_bits_ = sys::GetOsBits();
  report_ = CurrentReportContext();

  SendUiReport("inst", "", kFirstReportDelayMs);

  install_dir_ = DefaultInstallParent(sys::GetLocalAppDataDir());

  pages_ = FindControlAs<ui::Box>(L"maintab");
  for (const wchar_t* name : {L"setup_name_pg1", L"setup_name_pg4"}) {
    if (auto* label = FindControlAs<ui::Label>(name)) label->SetText(product::kDisplayNameW);
  }
  progress_ = FindControlAs<ui::Progress>(L"progress");
  progress_msg_ = FindControlAs<ui::Label>(L"progress_msg");
  retry_ = FindControlAs<ui::Button>(L"btn_retry");

  InitInstallFolder();
  // The machine identifier is cut to its first 8 digits: enough to match a
  // report, not enough to stand for the machine.
  sys::Log("start: installer %s, file %s, %s %d-bit, folder %s, machine %.8s",
           report_.appver.c_str(), sys::WideToUtf8(sys::GetModuleName()).c_str(),
           report_.os.c_str(), os_bits_, sys::WideToUtf8(install_dir_).c_str(),
           machine_id_.c_str());
  GetRoot()->AttachBubbledEvent(ui::EventType::kClick,
                                [this](const ui::EventArgs& args) { return HandleClick(args); });
  SetIcons();
  SetForegroundWindow(GetHWND());
}

bool ExePageWnd::HandleClick(const ui::EventArgs& args) {
  if (!args.sender) return false;
  const std::wstring& name = args.sender->GetName();
  if (name == L"btn_selpath") {
    BrowseForFolder();
  } else if (name == L"btn_user") {
    ShowLicence();
  } else if (name == L"opt_custom") {
    ShowPage(kCustomPage);
  } else if (name == L"opt_back") {
    ShowPage(kWelcomePage);
  } else if (name == L"closebtn") {
    OnCloseButton();
  } else if (name == L"installPage") {
    StartInstall();
  } else if (name == L"openmain") {
    OpenProduct();
  } else if (name == L"btn_retry") {
    RetryInstall();
  }
  return false;
}

void ExePageWnd::ShowPage(int index) {
  if (!pages_) return;
  for (int i = 0; i < pages_->GetCount(); ++i) pages_->GetItemAt(i)->SetVisible(i == index);
}

void ExePageWnd::InitInstallFolder() {
  install_dir_ = AppendInstallName(install_dir_, product::kInstallNameW);
  if (auto* path = FindControlAs<ui::Label>(L"savepath")) {
    path->SetText(install_dir_);
    path->SetToolTipText(install_dir_);
  }
  if (auto* space = FindControlAs<ui::Label>(L"savepath_msg")) {
    space->SetText(
        FormatSpaceMessage(product::kRequiredSpaceW, FormatFreeSpace(install_dir_.substr(0, 2))));
  }
}

void ExePageWnd::BrowseForFolder() {
  std::wstring path = PickFolder(GetHWND(), L"选择要安装的文件夹");
  if (path.empty()) return;
  install_dir_ = std::move(path);
  InitInstallFolder();
  SetCurrentDirectoryW(sys::GetModuleDir().c_str());
}

void ExePageWnd::ShowLicence() {
  auto* edit = FindControlAs<ui::RichEdit>(L"edt_shouquan");
  if (licence_text_.empty() && edit) {
    licence_text_ = LoadLicenceText();
    edit->SetText(licence_text_);
    edit->SetRich(true);
  }
  // The page opens with the focus on its install button (the toolkit moves
  // it there when the previous page's focus goes out of view).
  ShowPage(kLicencePage);
}

void ExePageWnd::StartInstall() {
  auto* agree = FindControlAs<ui::CheckBox>(L"opt_user");
  if (!agree || !agree->IsSelected()) return;

  ShowPage(kProgressPage);
  RunWorker();
}

void ExePageWnd::RetryInstall() {
  // Shown only once a run has ended in failure; the new run's "install" report
  // follows that run's "error" in turn.
  if (!retry_ || !retry_->IsVisible()) return;
  retry_->SetVisible(false);
  ShowInstallProgress(0);
  RunWorker();
}

void ExePageWnd::RunWorker() {
  // Every attempt counts for the statistics: "install" is sent for each one.
  SendUiReport("install", "inst");
  sys::CreateDirTree(install_dir_);

  install::InstallContext context;
  context.install_dir = install_dir_;
  context.os_bits = os_bits_;
  context.report = report_;
  context.machine_id = machine_id_;
  // "succeed" or "error" follow "install" in turn; the run does not wait for them.
  context.reports = reports_;
  // The task carries copies only; it does not start once the window is gone.
  nbase::ThreadManager::PostTask(kThreadMisc, [alive = GetWeakFlag(), context = std::move(context),
                                               sink = MakeInstallSink(), signals = signals_] {
    if (alive.expired() || signals->stop.load()) return;
    install::RunInstall(context, sink, signals);
  });
}

install::InstallSink ExePageWnd::MakeInstallSink() {
  // Bound here on the UI thread; the worker only carries them back to it.
  auto show_download = ToWeakCallback([this](double percent) { ShowDownloadProgress(percent); });
  auto show_install = ToWeakCallback([this](int percent) { ShowInstallProgress(percent); });
  auto show_result =
      ToWeakCallback([this](install::InstallResult result) { ShowInstallResult(result); });

  const auto post = [](ProgressRelay::Task task) {
    return nbase::ThreadManager::PostTask(kThreadUi, std::move(task));
  };
  auto relay = ProgressRelay::Create(post, show_download, kProgressIntervalMs);
  auto install_relay = ProgressRelay::Create(
      post, [show_install](double percent) { show_install(static_cast<int>(percent)); },
      kProgressIntervalMs);

  install::InstallSink sink;
  sink.download_progress = [relay](double percent) { relay->Offer(percent); };
  // One call per package entry, but the percentage changes only about 50 times:
  // only a change is worth offering. Called on the worker only.
  auto last_percent = std::make_shared<int>(-1);
  sink.progress = [install_relay, last_percent](int percent) {
    if (percent == *last_percent) return;
    *last_percent = percent;
    install_relay->Offer(percent);
  };
  sink.done = [show_result](install::InstallResult result) { PostToUi(show_result, result); };
  return sink;
}

void ExePageWnd::OpenProduct() {
  CloseReports();
  install::LaunchProduct(install_dir_, os_bits_);
  EndProgram();
}

void ExePageWnd::OnCloseButton() {
  if (!finished()) {
    ShowExitPrompt();
    return;
  }
  CloseReports();
  nbase::ThreadManager::PostDelayedTask(kThreadUi, ToWeakCallback([this] { EndProgram(); }),
                                        kCloseDelayMs);
}

void ExePageWnd::ShowExitPrompt() {
  // One click on the close button can arrive twice (the button's own click
  // and the toolkit's close request for it): one prompt at a time.
  if (!prompt_alive_.expired()) return;
  auto prompt = std::make_unique<MessageWnd>(ToWeakCallback([this] { ConfirmExit(); }));
  if (!prompt->Create(GetHWND(), L"info", kWizardStyle, 0, true, RECT{})) return;
  MessageWnd* shown = prompt.release();  // freed by the toolkit with its window
  prompt_alive_ = shown->GetWeakFlag();
  shown->CenterWindow();
  shown->ShowModal(GetHWND());
}

void ExePageWnd::ConfirmExit() {
  // The user has decided: the run stops wherever it is and the wizard leaves the
  // screen now. The report goes out on the sender's thread meanwhile; the program
  // ends from the loop, once the prompt's click has returned (ending destroys the
  // prompt), and does not wait long for the report.
  sys::Log("quit: the user confirmed the exit");
  signals_->stop.store(true);
  ShowWindow(false);
  SendUiReport("iclose", "inst");
  CloseReports();
  nbase::ThreadManager::PostTask(kThreadUi, ToWeakCallback([this] { EndProgram(); }));
}

void ExePageWnd::EndProgram() {
  PostQuitMessage(0);
  DestroyWindow(GetHWND());  // frees this object
}

void ExePageWnd::ShowDownloadProgress(double percent) {
  if (progress_) progress_->SetValue(percent);
  if (progress_msg_) progress_msg_->SetText(DownloadProgressText(percent));
}

void ExePageWnd::ShowInstallProgress(int percent) {
  if (progress_) progress_->SetValue(percent);
  if (progress_msg_) progress_msg_->SetText(InstallProgressText(percent));
}

void ExePageWnd::ShowInstallResult(install::InstallResult result) {
  if (result == install::InstallResult::kSucceeded) {
    ShowPage(kFinishPage);
    // Painted now rather than at the next frame, and the run told: its last
    // report waits for this.
    PaintNow();
    signals_->MarkResultShown();
    return;
  }
  const std::wstring text = FailureText(result);
  if (text.empty()) return;  // stopped: nothing to show
  if (progress_msg_) progress_msg_->SetText(text);
  if (retry_) retry_->SetVisible(true);
}

void ExePageWnd::SendUiReport(const char* node, const char* fathernode, int delay_ms) const {
  if (reports_) reports_->Send(report_, machine_id_, node, fathernode, delay_ms);
}

void ExePageWnd::CloseReports() const {
  // The user's last click: the end of the program waits for reports from here.
  if (reports_) reports_->Close();
}

void ExePageWnd::SetIcons() {
  large_icon_ = LoadAppIcon(true);
  small_icon_ = LoadAppIcon(false);
  if (large_icon_) {
    SendMessageW(GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon_.get()));
  }
  if (small_icon_) {
    SendMessageW(GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
  }
}
