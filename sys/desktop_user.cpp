#include "desktop_user.h"

#include <utility>
#include <vector>

#include "system_info.h"

namespace sys {
namespace {

// Closes a kernel handle on every path.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h = nullptr) : h_(h) {}
  ~ScopedHandle() {
    if (h_) CloseHandle(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* receive() { return &h_; }

 private:
  HANDLE h_;
};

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

// Whatever owns the shell window could otherwise hand us another account's token.
bool IsOwnUser(HANDLE shell_token) {
  ScopedHandle own_token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own_token.receive())) return false;
  const std::vector<unsigned char> shell_user = TokenUserSid(shell_token);
  return !shell_user.empty() && shell_user == TokenUserSid(own_token.get());
}

}  // namespace

DesktopUser DesktopUser::FromShell() {
  HWND shell = GetShellWindow();
  if (!shell) return DesktopUser();
  DWORD shell_pid = 0;
  GetWindowThreadProcessId(shell, &shell_pid);
  // The limited query right is enough from Vista on; XP knows only the full one.
  const DWORD query =
      GetOsVersionCode() == 1 ? PROCESS_QUERY_INFORMATION : PROCESS_QUERY_LIMITED_INFORMATION;
  ScopedHandle shell_process(OpenProcess(query, FALSE, shell_pid));
  if (!shell_process.get()) return DesktopUser();
  ScopedHandle shell_token;
  if (!OpenProcessToken(shell_process.get(), TOKEN_QUERY | TOKEN_DUPLICATE,
                        shell_token.receive()) ||
      !IsOwnUser(shell_token.get())) {
    return DesktopUser();
  }
  // Only what a start and an impersonation need.
  HANDLE user_token = nullptr;
  if (!DuplicateTokenEx(shell_token.get(),
                        TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_ASSIGN_PRIMARY |
                            TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, &user_token)) {
    return DesktopUser();
  }
  return DesktopUser(user_token);
}

DesktopUser::~DesktopUser() {
  if (token_) CloseHandle(token_);
}

DesktopUser::DesktopUser(DesktopUser&& other) noexcept
    : token_(std::exchange(other.token_, nullptr)) {}

DesktopUser& DesktopUser::operator=(DesktopUser&& other) noexcept {
  if (this != &other) {
    if (token_) CloseHandle(token_);
    token_ = std::exchange(other.token_, nullptr);
  }
  return *this;
}

ActAsDesktopUser::ActAsDesktopUser(const DesktopUser& user)
    : active_(user.found() && ImpersonateLoggedOnUser(user.token())) {}

ActAsDesktopUser::~ActAsDesktopUser() {
  if (active_) RevertToSelf();
}

}  // namespace sys
