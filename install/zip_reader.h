// Reads a zip archive from a held file with minizip: entry names and extraction
// of one entry to disk. Names are decoded as UTF-8 and made safe (SafeEntryName),
// so a target built as install folder + name stays inside the install folder;
// names Windows could misread are flagged (IsUnambiguousName). Entries are
// stored, deflated (minizip over zlib) or LZMA (liblzma, lzma_entry.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "held_folders.h"
#include "install_root.h"
#include "sys/held_file.h"

namespace install {

// What one extraction did.
struct ExtractResult {
  enum Step {
    kWritten,
    kNotOpened,   // the target (or a folder on its way) could not be made or opened
    kNotWritten,  // writing the data failed
    kDamaged,     // the entry's data is damaged or shorter than declared
    kStopped,     // the stop flag was seen while copying (ERROR_OPERATION_ABORTED)
  };
  Step step = kWritten;
  // The Win32 error: from the open or the write; ERROR_CRC or ERROR_HANDLE_EOF
  // (shorter than declared) or ERROR_INVALID_DATA for damaged data,
  // ERROR_NOT_SUPPORTED for a compression method the reader does not know,
  // ERROR_NOT_ENOUGH_MEMORY when the decoder gets no memory.
  DWORD error = 0;
  bool ok() const { return step == kWritten; }
};

class ZipReader {
 public:
  class View;

  ZipReader();
  ~ZipReader();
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
  // The compression method: 0 stored, 8 deflate, 14 LZMA, anything else unknown.
  unsigned Method(int index) const { return entries_[index].method; }
  // Whether Extract can read the entry's data (a folder always).
  bool IsReadable(int index) const;
  // The sum of the unpacked sizes (saturating).
  uint64_t TotalSize() const;

  // Extracts entry `index` to its name below `root`. A folder entry creates the
  // folder with its parents. A file entry creates the missing parents, opens
  // the target with exclusive access through `root` (an earlier file there is
  // emptied; in a root made new, a name `root` did not make fails with
  // ERROR_ALREADY_EXISTS, a folder's too), writes the data through that handle,
  // checks that it came whole (its declared size, its CRC) and gives the file
  // the entry's time and attributes. A file that fails is deleted through its
  // handle, as is one whose copy sees `stop` set (checked between blocks; may be
  // null). An entry whose safe name is empty names `root` itself and writes
  // nothing. Goes through the reader's own view (below): one thread at a time.
  ExtractResult Extract(int index, const InstallRoot& root,
                        const std::atomic<bool>* stop = nullptr) const;
  // Closes the folders that extractions hold open for the entries after them;
  // a folder to be removed or renamed must not be held.
  void ReleaseFolders() const;

  // An extractor with its own minizip handle, buffers and decoder over the
  // same held file, so that several threads extract at once, one view each.
  // The folders held for the entries are shared by all views of the reader.
  // A view must not outlive its reader, nor be used after Close.
  std::unique_ptr<View> NewView() const;

 private:
  struct Entry {
    std::wstring name;
    bool is_folder = false;
    uint64_t directory_offset = 0;  // minizip's position of the entry: its central record
    uint64_t number = 0;
    unsigned long dos_date = 0;
    unsigned long attributes = 0;  // external attributes: DOS bits in the low byte
    uint64_t size = 0;
    uint64_t packed_size = 0;
    unsigned long crc = 0;
    unsigned method = 0;
    bool unambiguous = true;
  };

  struct ArchiveCloser {
    void operator()(void* archive) const;
  };

  const sys::HeldFile* file_ = nullptr;
  std::unique_ptr<void, ArchiveCloser> archive_;  // minizip's unzFile, for the directory
  mutable std::unique_ptr<View> own_view_;        // Extract's, made at first use
  // Folders an extraction found or made, held and checked once: the files of
  // the entries after are made relative to them.
  mutable HeldFolders folders_;
  std::vector<Entry> entries_;
};

class ZipReader::View {
 public:
  explicit View(const ZipReader& reader);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // As ZipReader::Extract.
  ExtractResult Extract(int index, const InstallRoot& root, const std::atomic<bool>* stop) const;

 private:
  struct Decoders;

  ExtractResult ExtractFile(const Entry& entry, const InstallRoot& root,
                            const CheckedFolder& folder, const std::wstring& leaf,
                            const std::atomic<bool>* stop) const;
  // Copies the entry's data into `file`; minizip (stored, deflate) or liblzma.
  ExtractResult CopyMinizip(const Entry& entry, TargetFile& file,
                            const std::atomic<bool>* stop) const;
  ExtractResult CopyLzma(const Entry& entry, TargetFile& file,
                         const std::atomic<bool>* stop) const;

  const ZipReader& reader_;
  std::unique_ptr<Decoders> decoders_;
};

}  // namespace install
