// A file held open by one handle from creation to deletion, so that what the
// program judges, checks and reads is the very file it wrote: others may read
// it while it is held, but not write, rename or delete it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace sys {

// Sees every byte that goes into a held file, in the order it goes in.
class AppendWatcher {
 public:
  virtual ~AppendWatcher() = default;
  // `size` bytes were written after the previous end.
  virtual void Appended(const void* data, size_t size) = 0;
  // The file was cut back to nothing.
  virtual void CutBack() = 0;
};

class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Removes whatever is at `path` and creates a new, empty file there for
  // reading and writing. Fails (an invalid object) when anything still stands
  // at the path afterwards: the program never writes into a file someone else made.
  static HeldFile CreateFresh(const std::wstring& path);
  // A new file `name` (a bare name) inside the folder held by `folder`, whose
  // path is `folder_path` (ending with a backslash; kept for messages only).
  // Nothing above the folder is looked up. Marked delete-on-close: when the
  // process ends however it ends, the file goes with its last handle. Fails when
  // anything stands at the name already.
  static HeldFile CreateIn(HANDLE folder, const std::wstring& folder_path,
                           const std::wstring& name);
  // An existing file, for reading only.
  static HeldFile OpenExisting(const std::wstring& path);

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  const std::wstring& path() const { return path_; }

  // The current length in bytes, -1 when it cannot be read.
  int64_t Size() const;
  // Writes `size` bytes after the current end (the only way data gets in).
  bool Append(const void* data, size_t size);
  // Reads up to `size` bytes at `offset`; the number read, -1 on failure.
  // Reads never move the append position.
  int64_t ReadAt(uint64_t offset, void* out, size_t size) const;
  // Cuts the file back to 0 bytes.
  bool Truncate();
  // Deletes the file through the handle and closes it.
  void Delete();
  void Close();

  // `watcher` (null: none) sees what is appended and cut from now on; it is not
  // owned and must outlive the watch. A watch moves with the object.
  void Watch(AppendWatcher* watcher) { watcher_ = watcher; }

 private:
  HeldFile(HANDLE handle, std::wstring path);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
  // Where the next Append writes. No one else may write, so the end is known here.
  uint64_t end_ = 0;
  // The handle's file pointer stands at end_: an Append then writes without an
  // offset, which under Wine costs a third less CPU per MB than a write at one.
  // Anything that may move the pointer (a read at an offset) clears it. Atomic:
  // several threads may read one held file at once.
  mutable std::atomic<bool> pointer_at_end_{false};
  AppendWatcher* watcher_ = nullptr;
};

}  // namespace sys
