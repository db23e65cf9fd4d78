#include "zip_reader.h"

#include <windows.h>

#include "safe_entry_name.h"
#include "sys/folders.h"
#include "sys/text.h"
#include "unzip.h"
#include "zip_file_io.h"

namespace install {
namespace {

constexpr size_t kCopyBufferSize = 256 * 1024;
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    if (!valid()) return true;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

// Closes minizip's current entry on every path; the result tells a CRC mismatch.
class CurrentEntry {
 public:
  explicit CurrentEntry(unzFile archive) : archive_(archive) {
    open_ = unzOpenCurrentFile(archive_) == UNZ_OK;
  }
  ~CurrentEntry() { Close(); }
  CurrentEntry(const CurrentEntry&) = delete;
  CurrentEntry& operator=(const CurrentEntry&) = delete;
  bool open() const { return open_; }
  int Close() {
    if (!open_) return UNZ_OK;
    open_ = false;
    return unzCloseCurrentFile(archive_);
  }

 private:
  unzFile archive_;
  bool open_ = false;
};

std::wstring ParentOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

void EnsureFolder(const std::wstring& path) {
  if (!path.empty()) sys::CreateDirTree(path);
}

bool EndsWithSeparator(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// minizip never finds an end record at offset 0, so it refuses an archive
// without entries; that archive is just its 22-byte end record plus a comment.
bool IsEmptyArchive(const sys::HeldFile& file) {
  const int64_t size = file.Size();
  unsigned char record[22] = {};
  if (size < 0 || file.ReadAt(0, record, sizeof(record)) != static_cast<int64_t>(sizeof(record))) {
    return false;
  }
  const unsigned comment_size = record[20] | (record[21] << 8);
  return Le32(record) == 0x06054b50 && Le32(record + 4) == 0 && Le32(record + 8) == 0 &&
         Le32(record + 12) == 0 && Le32(record + 16) == 0 &&
         size == static_cast<int64_t>(sizeof(record) + comment_size);
}

// A central directory record takes at least 46 bytes: a count the file cannot
// hold is the archive's claim, not a size to allocate.
constexpr uint64_t kMinDirectoryRecord = 46;

void SetEntryTime(HANDLE file, unsigned long dos_date) {
  FILETIME local{};
  FILETIME utc{};
  if (DosDateTimeToFileTime(HIWORD(dos_date), LOWORD(dos_date), &local) &&
      LocalFileTimeToFileTime(&local, &utc)) {
    SetFileTime(file, &utc, nullptr, &utc);
  }
}

}  // namespace

void ZipReader::ArchiveCloser::operator()(void* archive) const { unzClose(archive); }

bool ZipReader::Open(const sys::HeldFile& file) {
  Close();
  zlib_filefunc64_def functions = HeldFileZipFunctions();
  archive_.reset(unzOpen2_64(&file, &functions));
  if (!archive_) return IsEmptyArchive(file);

  unz_global_info64 info{};
  const int64_t file_size = file.Size();
  if (file_size < 0 || unzGetGlobalInfo64(archive_.get(), &info) != UNZ_OK ||
      info.number_entry > static_cast<uint64_t>(file_size) / kMinDirectoryRecord) {
    Close();
    return false;
  }
  entries_.reserve(static_cast<size_t>(info.number_entry));
  std::string raw_name;
  int status =
      info.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(archive_.get());
  for (; status == UNZ_OK; status = unzGoToNextFile(archive_.get())) {
    unz_file_info64 file_info{};
    status =
        unzGetCurrentFileInfo64(archive_.get(), &file_info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (status != UNZ_OK) break;
    if (file_info.size_filename > static_cast<uint64_t>(file_size)) {
      status = UNZ_BADZIPFILE;
      break;
    }
    raw_name.assign(file_info.size_filename, '\0');
    unzGetCurrentFileInfo64(archive_.get(), nullptr, raw_name.data(),
                            static_cast<uLong>(raw_name.size()), nullptr, 0, nullptr, 0);
    unz64_file_pos position{};
    unzGetFilePos64(archive_.get(), &position);

    Entry entry;
    entry.name = SafeEntryName(sys::Utf8ToWide(raw_name));
    entry.unambiguous = IsUnambiguousName(entry.name);
    entry.is_folder = EndsWithSeparator(raw_name);
    entry.directory_offset = position.pos_in_zip_directory;
    entry.number = position.num_of_file;
    entry.dos_date = file_info.dosDate;
    entry.attributes = file_info.external_fa;
    entry.size = file_info.uncompressed_size;
    entries_.push_back(std::move(entry));
  }
  // A directory that ends before its declared count is damaged.
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    Close();
    return false;
  }
  return true;
}

uint64_t ZipReader::TotalSize() const {
  uint64_t total = 0;
  for (const Entry& entry : entries_) {
    total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
  }
  return total;
}

void ZipReader::Close() {
  archive_.reset();
  entries_.clear();
  ensured_folders_.clear();
}

int ZipReader::Extract(int index, const std::wstring& target) const {
  if (!archive_ || index < 0 || index >= Count()) return UNZ_PARAMERROR;
  const Entry& entry = entries_[index];
  if (entry.is_folder) {
    EnsureFolder(target);
    return 0;
  }
  std::wstring folder = ParentOf(target);
  if (!ensured_folders_.count(folder)) {
    EnsureFolder(folder);
    ensured_folders_.insert(std::move(folder));
  }
  return ExtractFile(entry, target);
}

int ZipReader::ExtractFile(const Entry& entry, const std::wstring& target) const {
  unz64_file_pos position{entry.directory_offset, entry.number};
  int status = unzGoToFilePos64(archive_.get(), &position);
  if (status != UNZ_OK) return status;
  CurrentEntry current(archive_.get());
  if (!current.open()) return UNZ_BADZIPFILE;

  // The entry's attributes are given at creation: a separate call costs a
  // second open of the file.
  const DWORD attributes = entry.attributes & kKeptAttributes;
  FileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    ensured_folders_.clear();  // the next attempt looks again
    return kCannotCreate;
  }

  if (copy_buffer_.empty()) copy_buffer_.resize(kCopyBufferSize);
  for (;;) {
    const int read = unzReadCurrentFile(archive_.get(), copy_buffer_.data(),
                                        static_cast<unsigned>(copy_buffer_.size()));
    if (read < 0) {
      status = read;
      break;
    }
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(file.get(), copy_buffer_.data(), static_cast<DWORD>(read), &written, nullptr) ||
        written != static_cast<DWORD>(read)) {
      status = static_cast<int>(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
      break;
    }
  }
  if (status == UNZ_OK) status = current.Close();  // UNZ_CRCERROR for damaged data
  if (status == UNZ_OK) SetEntryTime(file.get(), entry.dos_date);
  if (!file.Close() && status == UNZ_OK) status = static_cast<int>(GetLastError());
  if (status != UNZ_OK) {
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only one too
    DeleteFileW(target.c_str());
  }
  return status;
}

}  // namespace install
