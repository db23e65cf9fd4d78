// The skin package: a zip archive read in place from memory (resource bytes)
// through minizip's I/O hooks; no copy and no temporary file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class SkinPackage {
 public:
  SkinPackage();
  ~SkinPackage();
  SkinPackage(const SkinPackage&) = delete;
  SkinPackage& operator=(const SkinPackage&) = delete;

  // Opens `size` bytes at `data` as an archive. The bytes must outlive the
  // package (a loaded resource does). Closes what was open before.
  bool OpenMemory(const void* data, size_t size, const std::string& password);
  // Finds resource `type`/`id` in `module` and opens it in place.
  bool OpenResource(HMODULE module, const wchar_t* type, int id, const std::string& password);
  void Close();
  bool IsOpen() const;

  // Whole entry by name (UTF-16, already in entry-name form), compared without
  // regard to ASCII letter case. Names of 256 UTF-8 bytes or more are never found.
  std::optional<std::vector<uint8_t>> ReadEntry(const std::wstring& entry_name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
