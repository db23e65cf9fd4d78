#include "install_records.h"

#include <windows.h>

#include "link_guard.h"
#include "main_exe.h"
#include "net/md5.h"
#include "profile/product_profile.h"
#include "sys/reg_key.h"
#include "sys/support_log.h"
#include "sys/system_info.h"
#include "sys/text.h"

namespace install {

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
  const std::wstring path = install_dir + L"main.ini";
  if (CrossesLink(ChosenParent(install_dir), path)) {
    sys::Log("main.ini: not written, its path crosses a link");
    return;
  }
  bool written = true;
  const auto write = [&](const wchar_t* section, const wchar_t* key, const std::string& value) {
    written &= WritePrivateProfileStringW(section, key, sys::AnsiToWide(value).c_str(),
                                          path.c_str()) != FALSE;
  };
  write(L"info", L"InstDt", sys::FormatLocalTime());
  write(L"info", L"setup", report.setup);
  write(L"info", L"packdt", report.packdt);
  write(L"info", L"bdvid", report.bdvid);
  write(L"uinfo", L"mid", machine_id);
  write(L"uinfo", L"pos", report.pos);
  write(L"uinfo", L"os", report.os);
  write(L"uinfo", L"ver", report.appver);
  write(L"uinfo", L"app", report.appid);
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
