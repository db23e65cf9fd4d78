// The one place that hands out handles for writing below the install folder.
//
// The installer runs elevated but writes into folders that the same user's
// unelevated programs can change; a junction, symbolic link or mount point
// planted there would redirect an elevated write or move. So a file is opened
// first, without emptying it and without following a link in its own place,
// and the handle is handed out only once its final path (which names the
// volume) is seen to lie inside the install folder's own final path. Every
// write, deletion and move then goes through that handle: nothing can be
// swapped between the check and the write.
#pragma once

#include <windows.h>

#include <string>

namespace install {

// The path reached a place outside the install folder: Windows' code for "a
// reparse point was encountered" (ERROR_REPARSE_POINT_ENCOUNTERED, missing from
// the headers here).
constexpr DWORD kErrorOutsideInstallFolder = 4395;

// A checked file below the install folder, open for writing or for moving.
class TargetFile {
 public:
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Why the open failed, a Win32 error (or kErrorOutsideInstallFolder); 0 when valid.
  DWORD error() const { return error_; }

  // Appends the bytes; false with the Win32 error in GetLastError.
  bool Write(const void* data, DWORD size);
  // Stamps the write time (the attributes too, for a file that was there
  // before) and closes. False with GetLastError when the close fails.
  bool Finish(const FILETIME& time);
  // Deletes the file through its handle and closes it.
  void Discard();
  // Renames the file through its handle to the full path `to`, never
  // replacing a file there; the handle stays open.
  bool MoveTo(const std::wstring& to);

 private:
  friend class InstallRoot;
  TargetFile(HANDLE handle, std::wstring path, DWORD attributes, bool created);
  explicit TargetFile(DWORD error) : error_(error) {}
  void Close();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring path_;  // used only where a handle cannot delete or rename (XP)
  DWORD error_ = 0;
  DWORD attributes_ = 0;  // the entry's attributes, given at Finish to a file that was there
  bool created_ = false;
};

class InstallRoot {
 public:
  // Takes the install folder's final path. Invalid when the folder cannot be
  // opened or is itself reached through a link (its final path is not its
  // parent's final path followed by its name).
  static InstallRoot Open(const std::wstring& install_dir);

  bool valid() const { return !final_.empty(); }
  // The install folder as given, ending with a backslash.
  const std::wstring& dir() const { return dir_; }

  // Creates the missing folders of `relative` (a folder below the install
  // folder). A folder this made outside the install folder is removed again.
  // With `check_existing` a folder that was there already is checked too.
  // 0 or the Win32 error (kErrorOutsideInstallFolder).
  DWORD MakeFolders(const std::wstring& relative, bool check_existing) const;
  // Opens `relative` for writing: created with `attributes` when missing,
  // else emptied once checked. A file this open created outside the install
  // folder is deleted again through its handle.
  TargetFile OpenForWrite(const std::wstring& relative, DWORD attributes) const;
  // Opens an existing file only to move it aside (a running program allows that).
  TargetFile OpenForMove(const std::wstring& relative) const;

 private:
  bool Inside(HANDLE handle) const;
  DWORD CheckCreatedFolder(const std::wstring& path) const;
  DWORD MakeFolder(const std::wstring& path, bool check_existing) const;
  // Where no final path can be asked for (before Vista): a look at every
  // component by name, the best that system allows.
  bool RefusedByName(const std::wstring& path) const;

  std::wstring dir_;
  std::wstring final_;  // the folder's final path, ending with a backslash
};

}  // namespace install
