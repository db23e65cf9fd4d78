/*
 * Builds the progress page's lines: a fixed prefix with a percentage while work is under way, or a
 * failure message chosen by result.
 */
#include "progress_text.h"

#include <cwchar>

namespace {

const wchar_t kProgressPrefix[] = L"正在安装，请不要关闭：";

}  // namespace

std::wstring DownloadProgressText(double percent) {
  if (percent >= 100) return kProgressPrefix;
  wchar_t text[64];
  // %.0f rounds to a whole number, so 42.6 shows as 43%; %% prints the sign itself.
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ls%.0f%%", kProgressPrefix, percent);
  return text;
}

std::wstring InstallProgressText(int percent) {
  if (percent >= 100) return kProgressPrefix;
  wchar_t text[64];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ls%d%%", kProgressPrefix, percent);
  return text;
}

std::wstring FailureText(install::InstallResult result) {
  switch (result) {
    case install::InstallResult::kDownloadFailed:
      return L"下载失败，请检查网络连接后点击重试";
    case install::InstallResult::kUnpackFailed:
      return L"安装失败，请关闭正在运行的程序后点击重试";
    case install::InstallResult::kDiskFull:
      return L"安装失败，磁盘空间不足，请释放空间后点击重试";
    // These results are listed rather than left to a default, so a compiler can warn when a new
    // result has no case.
    case install::InstallResult::kSucceeded:
    case install::InstallResult::kStopped:
      break;
  }
  return L"";
}
