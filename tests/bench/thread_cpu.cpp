// Per-thread CPU time of a running program in this prefix:
//   thread_cpu EXE_NAME WINDOW_TITLE
// prints one line per thread of the first process named EXE_NAME,
// "thread ID CPU_MS", with " ui" after the thread that owns the top-level
// window titled WINDOW_TITLE. Exit code 1 when the process is not found.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace {

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

double Ms(const FILETIME& t) {
  return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
         10000.0;
}

DWORD FindProcess(const wchar_t* exe_name) {
  Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snapshot.h, &entry); ok; ok = Process32NextW(snapshot.h, &entry)) {
    if (_wcsicmp(entry.szExeFile, exe_name) == 0) return entry.th32ProcessID;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: thread_cpu EXE_NAME WINDOW_TITLE\n");
    return 2;
  }
  const DWORD pid = FindProcess(argv[1]);
  if (!pid) return 1;
  DWORD ui_thread = 0;
  if (HWND window = FindWindowW(nullptr, argv[2])) {
    DWORD owner_pid = 0;
    const DWORD tid = GetWindowThreadProcessId(window, &owner_pid);
    if (owner_pid == pid) ui_thread = tid;
  }
  Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Thread32First(snapshot.h, &entry); ok; ok = Thread32Next(snapshot.h, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    Handle thread{OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID)};
    FILETIME created, exited, kernel, user;
    if (!thread.h || !GetThreadTimes(thread.h, &created, &exited, &kernel, &user)) continue;
    printf("thread %lu %.1f%s\n", entry.th32ThreadID, Ms(kernel) + Ms(user),
           entry.th32ThreadID == ui_thread ? " ui" : "");
  }
  return 0;
}
