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

bool IsPlainFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// The previous run's log moves to the ".1" name (a rename never follows a link at
// its target); whatever else stands at `path` is removed (a link itself, not what
// it points to).
void KeepPrevious(const std::wstring& path) {
  const std::wstring previous = path.substr(0, path.size() - 4) + L".1.log";
  if (IsPlainFile(path) && MoveFileExW(path.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING))
    return;
  DeleteFileW(path.c_str());
  RemoveDirectoryW(path.c_str());
}

// A new file only (CREATE_NEW opens nothing that is there, link or not), and the
// handle is checked to be a plain file with one name.
HANDLE CreateLogFile(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1) {
    CloseHandle(handle);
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
  KeepPrevious(path);
  const HANDLE handle = CreateLogFile(path);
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
