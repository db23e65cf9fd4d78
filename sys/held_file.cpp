#include "held_file.h"

#include <utility>

#include "handle_delete.h"
#include "nt_file.h"

namespace sys {

HeldFile::~HeldFile() { Close(); }

// An existing file of 500 bytes starts with end_ at 500; an empty file or an unreadable size (-1)
// gives 0.
HeldFile::HeldFile(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {
  const int64_t size = Size();
  end_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      path_(std::move(other.path_)),
      end_(std::exchange(other.end_, 0)),
      pointer_at_end_(other.pointer_at_end_.exchange(false)),
      watcher_(std::exchange(other.watcher_, nullptr)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    path_ = std::move(other.path_);
    end_ = std::exchange(other.end_, 0);
    pointer_at_end_ = other.pointer_at_end_.exchange(false);
    watcher_ = std::exchange(other.watcher_, nullptr);
  }
  return *this;
}

HeldFile HeldFile::CreateFresh(const std::wstring& path) {
  // DeleteFileW refuses a read-only file, so the attributes are reset first. Neither result is
  // checked: CREATE_NEW below fails if anything is left at the path.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
  // CREATE_NEW never opens what is already there (a file, or a link planted in
  // its place); no write or delete sharing keeps the file ours until we let go.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HeldFile();
  return HeldFile(handle, path);
}

HeldFile HeldFile::CreateIn(HANDLE folder, const std::wstring& folder_path,
                            const std::wstring& name) {
  // FILE_CREATE opens nothing that is there; no write or delete sharing keeps
  // the file ours until we let go.
  const NtOpenResult opened =
      NtOpen(folder, name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, FILE_CREATE,
             FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE);
  if (!opened.valid()) return HeldFile();
  return HeldFile(opened.handle, folder_path + name);
}

HeldFile HeldFile::OpenExisting(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HeldFile();
  return HeldFile(handle, path);
}

int64_t HeldFile::Size() const {
  LARGE_INTEGER size{};
  if (!valid() || !GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool HeldFile::Append(const void* data, size_t size) {
  if (!valid()) return false;
  if (!pointer_at_end_) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(end_);
    if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN)) return false;
    pointer_at_end_ = true;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so data goes in pieces of at most 1 GiB: 2.5 GiB is written
    // as 1, 1 and 0.5.
    const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, piece, &written, nullptr) || written == 0) {
      pointer_at_end_ = false;  // a short write may have moved it anyway
      return false;
    }
    // Told after each piece, so when a later piece fails the watcher has still seen exactly the
    // bytes counted in end_.
    if (watcher_ != nullptr) watcher_->Appended(bytes, written);
    bytes += written;
    size -= written;
    end_ += written;
  }
  return true;
}

int64_t HeldFile::ReadAt(uint64_t offset, void* out, size_t size) const {
  if (!valid()) return -1;
  // A read at an offset moves the pointer of a synchronous handle.
  pointer_at_end_ = false;
  // The 64-bit offset is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(handle_, out, wanted, &read, &at)) {
    // A read starting at or past the end fails with this code when an offset is given; it counts
    // as 0 bytes read, not as an error.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return read;
}

bool HeldFile::Truncate() {
  LARGE_INTEGER zero{};
  if (!valid() || !SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
    return false;
  }
  end_ = 0;
  pointer_at_end_ = true;
  if (watcher_ != nullptr) watcher_->CutBack();
  return true;
}

void HeldFile::Delete() {
  if (!valid()) return;
  // Emptied first, so that freeing a large file's space is done here, on the
  // caller's thread. Wine frees it at the deletion inside its one server
  // process, and every window of every program waits that long (136 MB: a
  // tenth of a second).
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) SetEndOfFile(handle_);
  MarkForDeletion(handle_);
  Close();
}

// May be called again: an invalid handle is skipped. The watcher is dropped without being told.
void HeldFile::Close() {
  if (valid()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  watcher_ = nullptr;
}

}  // namespace sys
