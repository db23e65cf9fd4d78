/*
 * Finds the process behind the shell window, checks that it runs under the same account as this
 * process, and duplicates its token for starting programs and for impersonation. A step that fails
 * gives back a DesktopUser without a token, so callers have to ask found(). ActAsDesktopUser puts
 * such a token on the calling thread and takes it off again when it is destroyed.
 */
#include "desktop_user.h"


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
  // For out-parameters. It does not close a handle already held, so call it on an empty object.
  HANDLE* receive() { return &h_; }

 private:
  HANDLE h_;
};

// A token's user: TOKEN_USER and the SID it points to.
struct TokenUserBuffer {
  TOKEN_USER user;
  unsigned char sid[SECURITY_MAX_SID_SIZE];
};

// The SID pointer leads into the same buffer, so a plain copy of the struct would still point at
// the original. The buffer has room for the largest SID, which saves asking for the size first.
bool ReadTokenUser(HANDLE token, TokenUserBuffer* buffer) {
  DWORD size = 0;
  return GetTokenInformation(token, TokenUser, buffer, sizeof(*buffer), &size) &&
         IsValidSid(buffer->user.User.Sid);
}

// Whatever owns the shell window could otherwise hand us another account's token.
bool IsOwnUser(HANDLE shell_token) {
  ScopedHandle own_token;
  TokenUserBuffer own, shell;
  // Compares accounts, not rights: the elevated and the ordinary token of one user have the same
  // SID.
  return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own_token.receive()) &&
         ReadTokenUser(own_token.get(), &own) && ReadTokenUser(shell_token, &shell) &&
         EqualSid(own.user.User.Sid, shell.user.User.Sid);
}

}  // namespace

DesktopUser DesktopUser::FromShell() {
  HWND shell = GetShellWindow();
  if (!shell) return DesktopUser();
  DWORD shell_pid = 0;
  GetWindowThreadProcessId(shell, &shell_pid);
  ScopedHandle shell_process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_pid));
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
  // The duplicate does not depend on the shell's handles, which close on return. The new object
  // owns it and closes it.
  return DesktopUser(user_token);
}

DesktopUser::~DesktopUser() {
  if (token_) CloseHandle(token_);
}

ActAsDesktopUser::ActAsDesktopUser(const DesktopUser& user)
    : active_(user.found() && ImpersonateLoggedOnUser(user.token())) {}

ActAsDesktopUser::~ActAsDesktopUser() {
  // Reverting without having impersonated would drop an impersonation set up elsewhere on this
  // thread.
  if (active_) RevertToSelf();
}

}  // namespace sys
