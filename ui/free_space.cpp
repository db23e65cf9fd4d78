/*
 * Asks the system for the free bytes of a volume and formats them as short text.
 */
#include "free_space.h"

#include <windows.h>

#include <cwchar>

std::wstring FormatByteCount(uint64_t bytes) {
  constexpr uint64_t kKilo = 1024;
  constexpr uint64_t kMega = kKilo * 1024;
  constexpr uint64_t kGiga = kMega * 1024;
  constexpr double kStep = 1.0 / 1024;

  double value = static_cast<double>(bytes);
  const wchar_t* format = L"%.2f B";
  // Strict comparisons leave an exact boundary in the smaller unit: 1024 bytes give 1024.00 B,
  // 1025 give 1.00 KB and 1536 give 1.50 KB.
  if (bytes > kGiga) {
    value = value * kStep * kStep * kStep;
    format = L"%.2f GB";
  } else if (bytes > kMega) {
    value = value * kStep * kStep;
    format = L"%.2f MB";
  } else if (bytes > kKilo) {
    value = value * kStep;
    format = L"%.2f KB";
  }
  wchar_t text[64];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), format,
                static_cast<double>(static_cast<float>(value)));
  return text;
}

std::wstring FormatFreeSpace(const std::wstring& path) {
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return std::wstring();
  return FormatByteCount(available.QuadPart);
}
