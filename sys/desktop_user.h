// The desktop user: the account and token of the process that owns the shell
// window. The installer runs elevated; what it starts for the user, and what it
// writes into folders the user chose, runs with this token instead.
#pragma once

#include <windows.h>

namespace sys {

class DesktopUser {
 public:
  // The shell's token, when the shell runs as the user running the installer
  // (whatever its elevation: on a desktop without UAC the user's own token is
  // the full one). Not found() without a shell or with another user's shell.
  static DesktopUser FromShell();

  DesktopUser() = default;  // none
  ~DesktopUser();
  DesktopUser(const DesktopUser&) = delete;
  DesktopUser& operator=(const DesktopUser&) = delete;

  bool found() const { return token_ != nullptr; }
  // A primary token: for CreateProcessWithTokenW and for impersonation.
  HANDLE token() const { return token_; }

 private:
  explicit DesktopUser(HANDLE token) : token_(token) {}
  HANDLE token_ = nullptr;
};

// The calling thread acts as `user` while this lives (nothing happens when the
// user was not found or impersonation fails: active() is false).
class ActAsDesktopUser {
 public:
  explicit ActAsDesktopUser(const DesktopUser& user);
  ~ActAsDesktopUser();
  ActAsDesktopUser(const ActAsDesktopUser&) = delete;
  ActAsDesktopUser& operator=(const ActAsDesktopUser&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace sys
