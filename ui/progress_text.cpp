#include "progress_text.h"

#include <cwchar>

namespace {

const wchar_t kProgressPrefix[] = L"正在安装，请不要关闭：";

}  // namespace

std::wstring DownloadProgressText(double percent) {
  if (percent >= 100) return kProgressPrefix;
  wchar_t text[64];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ls%.0f%%", kProgressPrefix, percent);
  return text;
}

std::wstring InstallProgressText(int percent) {
  if (percent >= 100) return kProgressPrefix;
  wchar_t text[64];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ls%d%%", kProgressPrefix, percent);
  return text;
}
