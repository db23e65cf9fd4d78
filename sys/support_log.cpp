#include "support_log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handle_delete.h"
#include "nt_file.h"

namespace sys {
namespace {

constexpr char kDroppedNote[] = "log full: later lines dropped\r\n";
constexpr size_t kStampSize = 24;  // "2026-01-31 23:59:59.123 "
constexpr size_t kMaxLine = 2048;

struct LogFile {
  CRITICAL_SECTION lock;
  HANDLE handle = INVALID_HANDLE_VALUE;  // guarded by `lock`
  int64_t size = 0;
  bool full = false;
  std::atomic<bool> open{false};  // read without the lock, to skip formatting
};

// Never destroyed: a thread may still log while the process ends.
LogFile& TheLog() {
  static LogFile* const log = [] {
    auto* made = new LogFile;
    InitializeCriticalSection(&made->lock);
    return made;
  }();
  return *log;
}

size_t Stamp(char* out) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return static_cast<size_t>(std::snprintf(out, kStampSize + 1,
                                           "%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear,
                                           t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                           t.wMilliseconds));
}

// Only a log this program wrote moves to the ".1" name: a plain file with one name
// that starts with a time stamp. `handle` was opened without following a link
// in its place.
bool IsEarlierLog(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  char head[kStampSize];
  DWORD got = 0;
  const bool read =
      GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks == 1 &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      ReadFile(handle, head, sizeof(head), &got, nullptr) && got == sizeof(head);
  static const char kPattern[] = "0000-00-00 00:00:00.000 ";  // '0': a digit
  for (size_t i = 0; read && i < sizeof(head); ++i) {
    const bool digit = head[i] >= '0' && head[i] <= '9';
    if (kPattern[i] == '0' ? !digit : head[i] != kPattern[i]) return false;
  }
  return read;
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION one{}, other{};
  return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// The new log is made under a name of its own and then renamed over the log's
// name: the previous run's log has moved to the ".1" name by then, and a
// rename replaces whatever else stands there (a link itself) without following
// it. A new file only (FILE_CREATE opens nothing that is there, link or not),
// checked to be a plain file with one name. The handle that writes has no
// delete right, so readers need not share deletion with it; the move goes
// through a second handle, checked to be the same file.
HANDLE CreateLog(HANDLE folder, const std::wstring& fresh, const std::wstring& name) {
  const NtOpenResult made = NtOpen(folder, fresh, GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE,
                                   FILE_NON_DIRECTORY_FILE);
  if (!made.valid()) return INVALID_HANDLE_VALUE;
  const NtOpenResult mover =
      NtOpen(folder, fresh, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  BY_HANDLE_FILE_INFORMATION info{};
  bool placed = mover.valid() && SameFile(made.handle, mover.handle) &&
                GetFileInformationByHandle(made.handle, &info) &&
                !(info.dwFileAttributes & kNotPlain) && info.nNumberOfLinks == 1;
  if (placed) {
    // The previous run's log moves to the ".1" name first.
    const std::wstring stem = name.substr(0, name.size() - 4);  // without ".log"
    const NtOpenResult earlier =
        NtOpen(folder, name, GENERIC_READ | DELETE, FILE_SHARE_READ, FILE_OPEN,
               FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (earlier.valid()) {
      if (IsEarlierLog(earlier.handle)) {
        RenameInFolder(earlier.handle, folder, stem + L".1.log", true);
      }
      CloseHandle(earlier.handle);
    }
    placed = RenameInFolder(mover.handle, folder, name, true);
  }
  if (mover.valid()) {
    if (!placed && SameFile(made.handle, mover.handle)) MarkForDeletion(mover.handle);
    CloseHandle(mover.handle);
  }
  if (placed) return made.handle;
  CloseHandle(made.handle);
  return INVALID_HANDLE_VALUE;
}

// The log's folder is opened once, and every step is relative to that handle,
// each file moved or removed through a handle of its own: a junction re-pointed
// above the log meanwhile is never followed. A folder at the log's name means
// no log.
HANDLE CreateInPlace(const std::wstring& path) {
  const size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return INVALID_HANDLE_VALUE;
  const std::wstring name = path.substr(cut + 1);
  const HANDLE folder = OpenFolderHandle(path.substr(0, cut + 1));
  if (folder == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  wchar_t pid[16];
  _ultow(GetCurrentProcessId(), pid, 10);
  const std::wstring fresh = name.substr(0, name.size() - 4) + L"." + pid + L".new";
  const HANDLE handle = CreateLog(folder, fresh, name);
  CloseHandle(folder);
  return handle;
}

void WriteAll(HANDLE handle, const char* data, size_t size) {
  DWORD written = 0;
  while (size > 0 && WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) &&
         written > 0) {
    data += written;
    size -= written;
  }
}

}  // namespace

bool OpenSupportLog(const std::wstring& path) {
  CloseSupportLog();
  if (path.size() < 5 || path.compare(path.size() - 4, 4, L".log") != 0) return false;
  const HANDLE handle = CreateInPlace(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LogFile& log = TheLog();
  EnterCriticalSection(&log.lock);
  log.handle = handle;
  log.size = 0;
  log.full = false;
  log.open = true;
  LeaveCriticalSection(&log.lock);
  return true;
}

void CloseSupportLog() {
  LogFile& log = TheLog();
  EnterCriticalSection(&log.lock);
  log.open = false;
  if (log.handle != INVALID_HANDLE_VALUE) CloseHandle(log.handle);
  log.handle = INVALID_HANDLE_VALUE;
  LeaveCriticalSection(&log.lock);
}

void Log(const char* format, ...) {
  LogFile& log = TheLog();
  if (!log.open) return;
  char line[kMaxLine];
  const size_t start = Stamp(line);
  const size_t room = sizeof(line) - start - 2;  // and CR LF
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line + start, room + 1, format, args);
  va_end(args);
  if (n < 0) return;
  size_t end = start + (static_cast<size_t>(n) > room ? room : static_cast<size_t>(n));
  if (static_cast<size_t>(n) > room) {
    // Cut at a character boundary: drop a trailing partial UTF-8 sequence.
    while (end > start && (line[end - 1] & 0xC0) == 0x80) --end;
    if (end > start && (line[end - 1] & 0x80)) --end;
  }
  for (size_t i = start; i < end; ++i) {
    if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F) line[i] = ' ';
  }
  line[end++] = '\r';
  line[end++] = '\n';
  EnterCriticalSection(&log.lock);
  if (log.handle != INVALID_HANDLE_VALUE && !log.full) {
    // The line that would pass the limit gives way to the note that ends the log.
    if (log.size + static_cast<int64_t>(end + start + sizeof(kDroppedNote) - 1) >
        kSupportLogMaxBytes) {
      log.full = true;
      end = start + sizeof(kDroppedNote) - 1;
      std::memcpy(line + start, kDroppedNote, sizeof(kDroppedNote) - 1);
    }
    WriteAll(log.handle, line, end);
    log.size += static_cast<int64_t>(end);
  }
  LeaveCriticalSection(&log.lock);
}

}  // namespace sys
