#include "zip_reader.h"

#include <windows.h>

#include <utility>

#include "safe_entry_name.h"
#include "sys/text.h"
#include "unzip.h"
#include "zip_file_io.h"

namespace install {
namespace {

constexpr size_t kCopyBufferSize = 256 * 1024;
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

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

// A safe name split at its last backslash: its folder (empty: the root) and its
// own name. Safe names use backslashes only, never two in a row, none in front.
std::pair<std::wstring, std::wstring> SplitLast(const std::wstring& name) {
  const size_t cut = name.find_last_of(L'\\');
  if (cut == std::wstring::npos) return {std::wstring(), name};
  return {name.substr(0, cut), name.substr(cut + 1)};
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

FILETIME EntryTime(unsigned long dos_date) {
  FILETIME local{};
  FILETIME utc{};
  if (!DosDateTimeToFileTime(HIWORD(dos_date), LOWORD(dos_date), &local) ||
      !LocalFileTimeToFileTime(&local, &utc)) {
    GetSystemTimeAsFileTime(&utc);
  }
  return utc;
}

ExtractResult Damaged(int status) {
  return {ExtractResult::kDamaged,
          static_cast<DWORD>(status == UNZ_CRCERROR ? ERROR_CRC : ERROR_INVALID_DATA)};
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
  ReleaseFolders();
}

void ZipReader::ReleaseFolders() const {
  held_folders_.clear();
  held_below_.clear();
}

const CheckedFolder* ZipReader::HeldFolder(const InstallRoot& root, const std::wstring& relative,
                                           DWORD* error) const {
  if (relative.empty()) return &root.folder();
  if (held_below_ != root.dir()) {
    held_folders_.clear();
    held_below_ = root.dir();
  }
  const auto found = held_folders_.find(relative);
  if (found != held_folders_.end()) return &found->second;
  // Each folder is opened relative to its parent, itself held from before.
  const auto [parent_name, own_name] = SplitLast(relative);
  const CheckedFolder* parent = HeldFolder(root, parent_name, error);
  if (parent == nullptr) return nullptr;
  CheckedFolder folder = root.ChildFolder(*parent, own_name);
  if (!folder.valid()) {
    *error = folder.error();
    return nullptr;
  }
  return &held_folders_.emplace(relative, std::move(folder)).first->second;
}

ExtractResult ZipReader::Extract(int index, const InstallRoot& root,
                                 const std::atomic<bool>* stop) const {
  if (!archive_ || index < 0 || index >= Count()) return Damaged(UNZ_PARAMERROR);
  const Entry& entry = entries_[index];
  if (!root.valid()) return {ExtractResult::kNotOpened, root.error()};
  // An empty safe name is the root itself: nothing to write.
  if (entry.name.empty()) return {};
  // A folder entry's name ends with its backslash: all of it is the folder.
  const auto [folder_name, file_name] =
      entry.is_folder ? std::make_pair(entry.name.substr(0, entry.name.size() - 1), std::wstring())
                      : SplitLast(entry.name);
  DWORD error = 0;
  const CheckedFolder* folder = HeldFolder(root, folder_name, &error);
  if (folder == nullptr) {
    held_folders_.clear();  // the next attempt looks again
    return {ExtractResult::kNotOpened, error};
  }
  if (entry.is_folder) return {};
  return ExtractFile(entry, root, *folder, file_name, stop);
}

ExtractResult ZipReader::ExtractFile(const Entry& entry, const InstallRoot& root,
                                     const CheckedFolder& folder, const std::wstring& leaf,
                                     const std::atomic<bool>* stop) const {
  unz64_file_pos position{entry.directory_offset, entry.number};
  int status = unzGoToFilePos64(archive_.get(), &position);
  if (status != UNZ_OK) return Damaged(status);
  CurrentEntry current(archive_.get());
  if (!current.open()) return Damaged(UNZ_BADZIPFILE);

  // The entry's attributes are given at creation: a separate call costs a
  // second open of the file. A new file is made relative to its held folder; a
  // name already taken (an earlier file) is opened and checked, but never in
  // a root made new, where nothing another program put there is written into.
  const DWORD attributes = entry.attributes & kKeptAttributes;
  TargetFile file = root.CreateIn(folder, leaf, attributes);
  if (!file.valid() && !root.made_new() &&
      (file.error() == ERROR_ALREADY_EXISTS || file.error() == ERROR_FILE_EXISTS)) {
    file = root.OpenForWrite(entry.name, attributes);
  }
  if (!file.valid()) {
    held_folders_.clear();  // the next attempt looks again
    return {ExtractResult::kNotOpened, file.error()};
  }

  if (copy_buffer_.empty()) copy_buffer_.resize(kCopyBufferSize);
  ExtractResult result;
  for (;;) {
    // A large entry takes seconds: a confirmed exit need not wait for its end.
    if (stop && *stop) {
      result = {ExtractResult::kStopped, ERROR_OPERATION_ABORTED};
      break;
    }
    const int read = unzReadCurrentFile(archive_.get(), copy_buffer_.data(),
                                        static_cast<unsigned>(copy_buffer_.size()));
    if (read < 0) {
      result = Damaged(read);
      break;
    }
    if (read == 0) break;
    if (!file.Write(copy_buffer_.data(), static_cast<DWORD>(read))) {
      result = {ExtractResult::kNotWritten, GetLastError()};
      break;
    }
  }
  // minizip checks the CRC only once every declared byte was read: a stream
  // that ends early would pass for whole.
  if (result.ok() && unzeof(archive_.get()) != 1) {
    result = {ExtractResult::kDamaged, ERROR_HANDLE_EOF};
  }
  if (result.ok()) {
    status = current.Close();
    if (status != UNZ_OK) result = Damaged(status);
  }
  if (!result.ok()) {
    file.Discard();
  } else if (!file.Finish(EntryTime(entry.dos_date))) {
    result = {ExtractResult::kNotWritten, GetLastError()};
  }
  return result;
}

}  // namespace install
