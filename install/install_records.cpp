#include "install_records.h"

#include <windows.h>

#include "checked_read.h"
#include "install_root.h"
#include "main_exe.h"
#include "net/md5.h"
#include "profile_text.h"
#include "profile/product_profile.h"
#include "sys/reg_key.h"
#include "sys/support_log.h"
#include "sys/system_info.h"
#include "sys/text.h"

namespace install {
namespace {

// Far more than the record and any keys the product adds; a larger file is no record.
constexpr size_t kMaxRecordBytes = 1024 * 1024;

}  // namespace

void WriteUninstallEntry(const std::wstring& install_dir, int os_bits) {
  const std::wstring subkey =
      sys::AnsiToWide(product::kUninstallRoot) + std::wstring(product::kInstallNameW);

  // Unicode calls: a folder name outside code page 936 would be cut short by the
  // ANSI ones. The command is quoted, or "D:\My Apps\uninst.exe" would run D:\My.exe.
  const sys::RegKey key(HKEY_CURRENT_USER);
  bool written = key.WriteText(subkey, L"DisplayName", sys::AnsiToWide(product::kDisplayName));
  written &= key.WriteText(subkey, L"UninstallString",
                           sys::FormatW(L"\"%suninst.exe\"", install_dir.c_str()));
  written &= key.WriteText(subkey, L"DisplayIcon", MainExePath(install_dir, os_bits));
  written &= key.WriteText(subkey, L"DisplayVersion", sys::AnsiToWide(product::kVersion));
  written &= key.WriteText(subkey, L"Publisher", sys::AnsiToWide(product::kPublisher));
  sys::Log("uninstall entry: %s", written ? "written" : "failed");
}

void WriteInstallRecord(const std::wstring& install_dir, const net::ReportContext& report,
                        const std::string& machine_id) {
  const InstallRoot root = InstallRoot::Open(install_dir);
  if (!root.valid()) {
    sys::Log("main.ini: not written, the install folder is reached through a link");
    return;
  }
  // The product's own keys stay: the file is read first, but only a plain file
  // of the install folder (never what a link in its place leads to).
  std::string file;
  if (ReadPlainFile(root.folder(), L"main.ini", kMaxRecordBytes, &file) ==
      CheckedRead::kRefused) {
    sys::Log("main.ini: not written, what stands at its name is a link, a second name of "
             "another file or too large");
    return;
  }
  // Control characters dropped: a CR or LF in a value read from the registry
  // would otherwise start lines of its own.
  const auto value = [](const std::string& narrow) {
    return ProfileSafeValue(sys::AnsiToWide(narrow));
  };
  const std::vector<ProfileValue> values = {
      {L"info", L"InstDt", value(sys::FormatLocalTime())},
      {L"info", L"setup", value(report.setup)},
      {L"info", L"packdt", value(report.packdt)},
      {L"info", L"bdvid", value(report.bdvid)},
      {L"uinfo", L"mid", value(machine_id)},
      {L"uinfo", L"pos", value(report.pos)},
      {L"uinfo", L"os", value(report.os)},
      {L"uinfo", L"ver", value(report.appver)},
      {L"uinfo", L"app", value(report.appid)},
  };
  const std::string text = SetProfileValues(file, values);
  // One write through a handle checked to lie inside the install folder.
  TargetFile target = root.OpenForWrite(L"main.ini", 0);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const bool written = target.valid() &&
                       target.Write(text.data(), static_cast<DWORD>(text.size())) &&
                       target.Finish(now);
  sys::Log("main.ini: %s", written ? "written" : "failed");
}

std::string LoadMachineId() {
  const sys::RegKey key(HKEY_CURRENT_USER);
  std::string machine_id;
  DWORD type = 0;
  key.ReadString(kMakerKey, kMachineIdValue, machine_id, type);
  if (!machine_id.empty()) return machine_id;

  const std::string seed =
      sys::FormatA("%s%s%d", sys::NewGuidText().c_str(), sys::FormatLocalTime().c_str(),
                   static_cast<int>(GetTickCount()));
  net::Md5 md5;
  md5.Update(seed.data(), seed.size());
  machine_id = md5.HexDigest();
  key.WriteString(kMakerKey, kMachineIdValue, machine_id);
  return machine_id;
}

}  // namespace install
