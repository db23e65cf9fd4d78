/*
 * Works on path and message strings alone, so no folder is checked or created here.
 */
#include "install_folder.h"

std::wstring DefaultInstallParent(const std::wstring& local_app_data_dir) {
  static const std::wstring kLocal = L"Local";
  std::wstring parent = local_app_data_dir;
  // The search is case-sensitive and takes the last match: C:\Users\Local\AppData\Local becomes
  // C:\Users\Local\AppData\Roaming, user name intact.
  const size_t at = parent.rfind(kLocal);
  if (at != std::wstring::npos) parent.replace(at, kLocal.size(), L"Roaming");
  return parent;
}

std::wstring AppendInstallName(const std::wstring& parent, const std::wstring& install_name) {
  std::wstring dir = parent;
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  return dir + install_name + L'\\';
}

std::wstring FormatSpaceMessage(const std::wstring& required, const std::wstring& free_space) {
  return L"所需空间：" + required + L" 可用空间：" + (free_space.empty() ? L"未知" : free_space);
}
