// Small file checks for the transfer tests.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace net_test {

inline bool FileExists(const std::wstring& path) {
  // A folder counts as existing too, and a failed query for whatever reason reads as false.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline std::string ReadFile(const std::wstring& path) {
  // Binary mode keeps line ends as stored. A file that cannot be opened reads as an empty string.
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::wstring& path, const std::string& content) {
  // Replaces an existing file. The folder must exist already, since ofstream creates none.
  std::ofstream file(path.c_str(), std::ios::binary);
  file << content;
}

// The body of the test server's /bytes/N.
inline std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  // Repeats after 256 bytes: index 255 gives 0xff, index 256 gives 0 again.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xff);
  return bytes;
}

}  // namespace net_test
