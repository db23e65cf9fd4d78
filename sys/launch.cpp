#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "launch.h"
#include "system_info.h"
#include "text.h"

namespace sys {
namespace {

// Closes a kernel handle on every path.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h = nullptr) : h_(h) {}
  ~ScopedHandle() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* receive() { return &h_; }

 private:
  HANDLE h_;
};

using CreateProcessWithTokenWFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                                LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

std::vector<wchar_t> QuotedCommandLine(const std::wstring& program) {
  const std::wstring quoted = L"\"" + program + L"\"";
  return std::vector<wchar_t>(quoted.c_str(), quoted.c_str() + quoted.size() + 1);
}

// The token's user, as a copy of its SID.
std::vector<unsigned char> TokenUserSid(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

// The program is started only with a token of the user running the installer
// that is not elevated: whatever owns the shell window could otherwise hand us
// another account's or an elevated token.
bool IsSameUnelevatedUser(HANDLE shell_token) {
  ScopedHandle own_token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own_token.receive())) return false;
  const std::vector<unsigned char> shell_user = TokenUserSid(shell_token);
  if (shell_user.empty() || shell_user != TokenUserSid(own_token.get())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(shell_token, TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated == 0;
}

}  // namespace

bool RunAsDesktopUser(const std::wstring& program, const std::wstring& working_dir) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> command_line = QuotedCommandLine(program);

  if (GetOsVersionCode() == 1) {
    // Windows XP: no elevation to shed, start it directly.
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                       CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    return true;
  }

  HWND shell = GetShellWindow();
  if (!shell) return false;
  DWORD shell_pid = 0;
  GetWindowThreadProcessId(shell, &shell_pid);
  // Reached on Vista and later only, where the limited query right is enough.
  ScopedHandle shell_process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_pid));
  if (!shell_process.get()) return false;
  // Only what the start needs: the shell's token is read and copied, and the
  // copy becomes the new process's primary token.
  ScopedHandle shell_token;
  if (!OpenProcessToken(shell_process.get(), TOKEN_QUERY | TOKEN_DUPLICATE,
                        shell_token.receive()))
    return false;
  if (!IsSameUnelevatedUser(shell_token.get())) return false;
  ScopedHandle user_token;
  if (!DuplicateTokenEx(shell_token.get(),
                        TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                            TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, user_token.receive()))
    return false;
  auto create = reinterpret_cast<CreateProcessWithTokenWFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ADVAPI32.dll"), "CreateProcessWithTokenW")));
  if (!create) return false;
  const BOOL created = create(user_token.get(), 0, program.c_str(), command_line.data(),
                              NORMAL_PRIORITY_CLASS, nullptr,
                              working_dir.empty() ? nullptr : working_dir.c_str(), &startup,
                              &process);
  if (created) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return created != FALSE;
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // No error dialog: a failed start shows nothing to the user.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOW;
  if (ShellExecuteExW(&info) && info.hProcess) CloseHandle(info.hProcess);
  if (SUCCEEDED(com)) CoUninitialize();
  return true;
}

bool RunHidden(const std::wstring& command_line, const std::wstring& program,
               const std::wstring& working_dir) {
  constexpr size_t kMaxCommandLine = 1024;
  if (command_line.size() >= kMaxCommandLine) return false;
  std::vector<wchar_t> buffer(command_line.c_str(), command_line.c_str() + command_line.size() + 1);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  // The child inherits none of the installer's handles (the held package among them).
  if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), buffer.data(), nullptr, nullptr,
                      FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::wstring RegisterDllCommandLine(const std::wstring& dll_path) {
  return L"regsvr32.exe /s \"" + dll_path + L"\"";
}

bool RegisterDll(const std::wstring& dll_path) {
  wchar_t system_dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring regsvr32 = std::wstring(system_dir, n) + L"\\regsvr32.exe";
  return RunHidden(RegisterDllCommandLine(dll_path), regsvr32, L"");
}

}  // namespace sys
