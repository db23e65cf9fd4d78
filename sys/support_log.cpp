#include "support_log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace sys {
namespace {

constexpr char kDroppedNote[] = "log full: later lines dropped";
constexpr size_t kMaxLine = 2048;

struct LogFile {
  std::mutex lock;
  HANDLE handle = INVALID_HANDLE_VALUE;  // guarded by `lock`
  int64_t size = 0;
  bool full = false;
  std::atomic<bool> open{false};  // read without the lock, to skip formatting
};

// Never destroyed: a thread may still log while the process ends.
LogFile& TheLog() {
  static LogFile* const log = new LogFile;
  return *log;
}

// "2026-01-31 23:59:59.123 ": how every line of a log starts ('0' stands for a digit).
constexpr char kStampPattern[] = "0000-00-00 00:00:00.000 ";

// Only a log this program wrote moves to the ".1" name: a plain file with one name
// that starts with a time stamp. Nothing else is ever moved, whatever a link planted
// at the name leads to (a link to a file can look plain to the program).
bool IsEarlierLog(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  char head[sizeof(kStampPattern) - 1];
  DWORD got = 0;
  const bool read =
      GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks == 1 &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      ReadFile(handle, head, sizeof(head), &got, nullptr) && got == sizeof(head);
  CloseHandle(handle);
  if (!read) return false;
  for (size_t i = 0; i < sizeof(head); ++i) {
    const bool digit = head[i] >= '0' && head[i] <= '9';
    if (kStampPattern[i] == '0' ? !digit : head[i] != kStampPattern[i]) return false;
  }
  return true;
}

// A new file only (CREATE_NEW opens nothing that is there, link or not), checked
// through its handle to be a plain file with one name. Others may read it, and
// rename it (so that this program can move it into place while writing).
HANDLE CreateLogFile(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1) {
    CloseHandle(handle);
    DeleteFileW(path.c_str());
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// The new log is made under a name of its own and then renamed over `path`: the
// previous run's log has moved to the ".1" name by then, and a rename replaces
// whatever else stands at `path` (a link itself) without following it. Deleting
// or renaming a name can follow a link to a file (Wine does), so no other name
// is ever removed. A folder at `path` means no log.
HANDLE CreateInPlace(const std::wstring& path) {
  const std::wstring stem = path.substr(0, path.size() - 4);
  const std::wstring fresh = stem + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
  const HANDLE handle = CreateLogFile(fresh);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (IsEarlierLog(path)) {
    MoveFileExW(path.c_str(), (stem + L".1.log").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (!MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    CloseHandle(handle);
    DeleteFileW(fresh.c_str());
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// "2026-01-31 23:59:59.123 "; returns its length.
size_t TimePrefix(char* out, size_t size) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  const int n = std::snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear, t.wMonth,
                              t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void WriteAll(HANDLE handle, const char* data, size_t size) {
  DWORD written = 0;
  while (size > 0 && WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) &&
         written > 0) {
    data += written;
    size -= written;
  }
}

// Under the lock. Keeps room for the note that ends a full log.
void Append(LogFile& log, const char* line, size_t size) {
  if (log.handle == INVALID_HANDLE_VALUE || log.full) return;
  char note[64];
  size_t note_size = TimePrefix(note, sizeof(note));
  note_size += std::snprintf(note + note_size, sizeof(note) - note_size, "%s\r\n", kDroppedNote);
  if (log.size + static_cast<int64_t>(size + note_size) > kSupportLogMaxBytes) {
    log.full = true;
    line = note;
    size = note_size;
  }
  WriteAll(log.handle, line, size);
  log.size += static_cast<int64_t>(size);
}

}  // namespace

bool OpenSupportLog(const std::wstring& path) {
  CloseSupportLog();
  if (path.size() < 5 || path.compare(path.size() - 4, 4, L".log") != 0) return false;
  const HANDLE handle = CreateInPlace(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LogFile& log = TheLog();
  const std::lock_guard<std::mutex> guard(log.lock);
  log.handle = handle;
  log.size = 0;
  log.full = false;
  log.open = true;
  return true;
}

void CloseSupportLog() {
  LogFile& log = TheLog();
  const std::lock_guard<std::mutex> guard(log.lock);
  log.open = false;
  if (log.handle != INVALID_HANDLE_VALUE) CloseHandle(log.handle);
  log.handle = INVALID_HANDLE_VALUE;
}

void Log(const char* format, ...) {
  LogFile& log = TheLog();
  if (!log.open) return;
  char line[kMaxLine];
  const size_t start = TimePrefix(line, sizeof(line));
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
  const std::lock_guard<std::mutex> guard(log.lock);
  Append(log, line, end);
}

std::string UrlForLog(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = shown.find("://");
  const size_t host = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t at = shown.find('@', host);
  if (at != std::string::npos && at < shown.find('/', host)) shown.erase(host, at + 1 - host);
  return shown;
}

}  // namespace sys
