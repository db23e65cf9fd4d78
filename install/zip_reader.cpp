#include "zip_reader.h"

#include <windows.h>

#include <utility>

#include "little_endian.h"
#include "lzma_entry.h"
#include "package_signature.h"
#include "safe_entry_name.h"
#include "sys/text.h"
#include "unzip.h"
#include "zip_file_io.h"
#include "zlib.h"

namespace install {
namespace {

constexpr size_t kCopyBufferSize = 256 * 1024;
// Masks out what must not reach the new file, such as the folder bit or the Unix mode some
// archivers store in the high half: 0x81A40020 leaves 0x20, the archive attribute.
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
  // open_ is cleared first, so the destructor does nothing after an explicit Close. The destructor
  // drops the status, so a caller that wants the CRC verdict has to call this itself.
  int Close() {
    if (!open_) return UNZ_OK;
    open_ = false;
    return unzCloseCurrentFile(archive_);
  }

 private:
  unzFile archive_;
  bool open_ = false;
};

bool EndsWithSeparator(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// minizip never finds an end record at offset 0, so it refuses an archive
// without entries; that archive is just its 22-byte end record plus a comment.
bool IsEmptyArchive(const sys::HeldFile& file) {
  const int64_t size = file.Size();
  unsigned char record[22] = {};
  if (size < 0 || file.ReadAt(0, record, sizeof(record)) != static_cast<int64_t>(sizeof(record))) {
    return false;
  }
  // The last two bytes hold the comment's length, low byte first: 5 and 0 mean 5, so the file must
  // be exactly 27 bytes long. Anything more after the record makes it no empty archive.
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
  // The high word is the date, the low word the local time. A value of 0 has month 0 and cannot be
  // converted, so such a file gets the current time.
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

ExtractResult LzmaFailed(LzmaEntryReader::Error error) {
  switch (error) {
    case LzmaEntryReader::Error::kEndsEarly: return {ExtractResult::kDamaged, ERROR_HANDLE_EOF};
    case LzmaEntryReader::Error::kNoMemory:
      return {ExtractResult::kNotWritten, ERROR_NOT_ENOUGH_MEMORY};
    case LzmaEntryReader::Error::kReadFailed: return {ExtractResult::kDamaged, ERROR_READ_FAULT};
    default: return {ExtractResult::kDamaged, ERROR_INVALID_DATA};
  }
}

bool IsKnownMethod(unsigned method) {
  return method == kMethodStored || method == kMethodDeflate || method == kMethodLzma;
}

}  // namespace

void ZipReader::ArchiveCloser::operator()(void* archive) const { unzClose(archive); }

// What one view reads and decodes with: its own minizip handle (with its own
// read buffers over the held file), its copy buffer and its LZMA decoder.
struct ZipReader::View::Decoders {
  std::unique_ptr<void, ArchiveCloser> archive;
  HeldFileReadAt file;
  LzmaEntryReader lzma;
  std::vector<char> copy_buffer = std::vector<char>(kCopyBufferSize);

  explicit Decoders(const sys::HeldFile& held) : file(held) {
    zlib_filefunc64_def functions = HeldFileZipFunctions();
    archive.reset(unzOpen2_64(&held, &functions));
  }
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

bool ZipReader::Open(const sys::HeldFile& file) {
  Close();
  zlib_filefunc64_def functions = HeldFileZipFunctions();
  archive_.reset(unzOpen2_64(&file, &functions));
  if (!archive_) return IsEmptyArchive(file);
  file_ = &file;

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
    entry.packed_size = file_info.compressed_size;
    entry.crc = file_info.crc;
    entry.method = static_cast<unsigned>(file_info.compression_method);
    entries_.push_back(std::move(entry));
  }
  // A directory that ends before its declared count is damaged.
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    Close();
    return false;
  }
  return true;
}

bool ZipReader::IsReadable(int index) const {
  return entries_[index].is_folder || IsKnownMethod(entries_[index].method);
}

uint64_t ZipReader::TotalSize() const {
  uint64_t total = 0;
  for (const Entry& entry : entries_) {
    // Compares against the room left, because the sum itself could wrap to a small number and pass
    // the free space check: with 10 left, a size of 20 gives UINT64_MAX.
    total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
  }
  return total;
}

void ZipReader::Close() {
  own_view_.reset();
  archive_.reset();
  file_ = nullptr;
  entries_.clear();
  ReleaseFolders();
}

void ZipReader::ReleaseFolders() const { folders_.Clear(); }

std::unique_ptr<ZipReader::View> ZipReader::NewView() const {
  return std::make_unique<View>(*this);
}

ExtractResult ZipReader::Extract(int index, const InstallRoot& root,
                                 const std::atomic<bool>* stop) const {
  if (!own_view_) own_view_ = NewView();
  return own_view_->Extract(index, root, stop);
}

ZipReader::View::View(const ZipReader& reader) : reader_(reader) {
  if (reader.file_ != nullptr) decoders_ = std::make_unique<Decoders>(*reader.file_);
}

ZipReader::View::~View() = default;

ExtractResult ZipReader::View::Extract(int index, const InstallRoot& root,
                                       const std::atomic<bool>* stop) const {
  if (!decoders_ || !decoders_->archive || index < 0 || index >= reader_.Count()) {
    return Damaged(UNZ_PARAMERROR);
  }
  const Entry& entry = reader_.entries_[index];
  if (!root.valid()) return {ExtractResult::kNotOpened, root.error()};
  // An empty safe name is the root itself: nothing to write.
  if (entry.name.empty()) return {};
  // A folder entry's name ends with its backslash: all of it is the folder.
  const auto [folder_name, file_name] =
      entry.is_folder ? std::make_pair(entry.name.substr(0, entry.name.size() - 1), std::wstring())
                      : SplitFolderAndName(entry.name);
  DWORD error = 0;
  const std::shared_ptr<const CheckedFolder> folder =
      reader_.folders_.Get(root, folder_name, &error);
  if (!folder) {
    reader_.folders_.Clear();  // the next attempt looks again
    return {ExtractResult::kNotOpened, error};
  }
  if (entry.is_folder) return {};
  return ExtractFile(entry, root, *folder, file_name, stop);
}

ExtractResult ZipReader::View::ExtractFile(const Entry& entry, const InstallRoot& root,
                                           const CheckedFolder& folder, const std::wstring& leaf,
                                           const std::atomic<bool>* stop) const {
  if (!IsKnownMethod(entry.method)) return {ExtractResult::kDamaged, ERROR_NOT_SUPPORTED};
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
    reader_.folders_.Clear();  // the next attempt looks again
    return {ExtractResult::kNotOpened, file.error()};
  }

  ExtractResult result = entry.method == kMethodLzma ? CopyLzma(entry, file, stop)
                                                     : CopyMinizip(entry, file, stop);
  if (!result.ok()) {
    file.Discard();
  } else if (!file.Finish(EntryTime(entry.dos_date))) {
    result = {ExtractResult::kNotWritten, GetLastError()};
  }
  return result;
}

ExtractResult ZipReader::View::CopyMinizip(const Entry& entry, TargetFile& file,
                                           const std::atomic<bool>* stop) const {
  unzFile archive = decoders_->archive.get();
  unz64_file_pos position{entry.directory_offset, entry.number};
  int status = unzGoToFilePos64(archive, &position);
  if (status != UNZ_OK) return Damaged(status);
  CurrentEntry current(archive);
  if (!current.open()) return Damaged(UNZ_BADZIPFILE);
  std::vector<char>& buffer = decoders_->copy_buffer;
  for (;;) {
    // A large entry takes seconds: a confirmed exit need not wait for its end.
    if (stop && *stop) return {ExtractResult::kStopped, ERROR_OPERATION_ABORTED};
    const int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (read < 0) return Damaged(read);
    if (read == 0) break;
    if (!file.Write(buffer.data(), static_cast<DWORD>(read))) {
      return {ExtractResult::kNotWritten, GetLastError()};
    }
  }
  // minizip checks the CRC only once every declared byte was read: a stream
  // that ends early would pass for whole.
  if (unzeof(archive) != 1) return {ExtractResult::kDamaged, ERROR_HANDLE_EOF};
  status = current.Close();
  if (status != UNZ_OK) return Damaged(status);
  return {};
}

ExtractResult ZipReader::View::CopyLzma(const Entry& entry, TargetFile& file,
                                        const std::atomic<bool>* stop) const {
  const int64_t data_at = EntryDataStart(decoders_->file, entry.directory_offset, kMethodLzma);
  if (data_at < 0) return Damaged(UNZ_BADZIPFILE);
  LzmaEntryReader& lzma = decoders_->lzma;
  const LzmaEntryReader::Error opened =
      lzma.Open(decoders_->file, static_cast<uint64_t>(data_at), entry.packed_size, entry.size);
  if (opened != LzmaEntryReader::Error::kNone) return LzmaFailed(opened);
  std::vector<char>& buffer = decoders_->copy_buffer;
  uLong crc = crc32(0, nullptr, 0);
  for (;;) {
    if (stop && *stop) return {ExtractResult::kStopped, ERROR_OPERATION_ABORTED};
    const int64_t read = lzma.Read(buffer.data(), buffer.size());
    if (read < 0) return LzmaFailed(lzma.error());
    if (read == 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(read));
    if (!file.Write(buffer.data(), static_cast<DWORD>(read))) {
      return {ExtractResult::kNotWritten, GetLastError()};
    }
  }
  // The decoder stops at the stated size; the CRC tells whether those were the entry's bytes.
  if (crc != entry.crc) return {ExtractResult::kDamaged, ERROR_CRC};
  return {};
}

}  // namespace install
