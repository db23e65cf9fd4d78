// Reads a zip archive from a held file with minizip: entry names and extraction
// of one entry to disk. Names are decoded as UTF-8 and made safe (SafeEntryName),
// so a target built as install folder + name stays inside the install folder;
// names Windows could misread are flagged (IsUnambiguousName).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sys/held_file.h"

namespace install {

class ZipReader {
 public:
  // Extract's result when the target file cannot be created (in use, access denied).
  static constexpr int kCannotCreate = 512;

  ZipReader() = default;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive and reads its whole central directory. False when the
  // file is not open or is not a readable zip archive (one without entries is
  // readable; one whose directory holds fewer entries than it declares is not).
  // `file` is read through until Close and must outlive the reader's use.
  bool Open(const sys::HeldFile& file);
  void Close();

  int Count() const { return static_cast<int>(entries_.size()); }
  // The safe relative name; folder entries end with a backslash.
  const std::wstring& Name(int index) const { return entries_[index].name; }
  bool IsFolder(int index) const { return entries_[index].is_folder; }
  // The entry's unpacked size: what a successful Extract leaves on disk.
  uint64_t Size(int index) const { return entries_[index].size; }
  // False when a name would be misread by Windows (the package must not be used).
  bool IsUnambiguous(int index) const { return entries_[index].unambiguous; }
  // The sum of the unpacked sizes (saturating).
  uint64_t TotalSize() const;

  // A folder entry creates the folder with its parents. A file entry creates the
  // missing parents, creates the target with exclusive access (replacing a file
  // that is there), writes and checks the data, and gives the file the entry's
  // time and attributes. 0 on success, kCannotCreate, or another non-zero code
  // when the data cannot be read or written (no partial file is left then).
  int Extract(int index, const std::wstring& target) const;

 private:
  struct Entry {
    std::wstring name;
    bool is_folder = false;
    uint64_t directory_offset = 0;  // minizip's position of the entry
    uint64_t number = 0;
    unsigned long dos_date = 0;
    unsigned long attributes = 0;  // external attributes: DOS bits in the low byte
    uint64_t size = 0;
    bool unambiguous = true;
  };

  struct ArchiveCloser {
    void operator()(void* archive) const;
  };

  int ExtractFile(const Entry& entry, const std::wstring& target) const;

  std::unique_ptr<void, ArchiveCloser> archive_;  // minizip's unzFile
  mutable std::vector<char> copy_buffer_;         // reused by every extraction
  // Folders an extraction found or made: the next entries in them need no look.
  mutable std::unordered_set<std::wstring> ensured_folders_;
  std::vector<Entry> entries_;
};

}  // namespace install
