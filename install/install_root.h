// The one place that hands out handles for writing below the install folder.
//
// The installer runs elevated but writes into folders that the same user's
// unelevated programs can change; a junction, symbolic link or mount point
// planted there would redirect an elevated write or move. So the install
// folder is held open once checked, folders below it are made and opened
// relative to their parent's handle (checked_folder.h), and a file is opened
// first, without emptying it and without following a link in its own place,
// and handed out only once its final path (which names the volume) is seen to
// lie inside the install folder's own final path. Every write, deletion and
// move then goes through that handle: nothing can be swapped between the check
// and the write.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "checked_folder.h"

namespace install {

// A checked file below the install folder, open for writing.
class TargetFile {
 public:
  ~TargetFile();
  TargetFile(TargetFile&& other) noexcept;
  TargetFile& operator=(TargetFile&& other) noexcept;
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Why the open failed, a Win32 error (or kErrorOutsideInstallFolder); 0 when valid.
  DWORD error() const { return error_; }

  // Appends the bytes; false with the Win32 error in GetLastError.
  bool Write(const void* data, DWORD size);
  // Writes what the system still holds to the disk; false with GetLastError.
  bool Flush();
  // Stamps the write time (the attributes too, for a file that was there
  // before) and closes. False with GetLastError when the close fails.
  bool Finish(const FILETIME& time);
  // Deletes the file through its handle and closes it.
  void Discard();

 private:
  friend class InstallRoot;
  TargetFile(HANDLE handle, DWORD attributes, bool created);
  explicit TargetFile(DWORD error) : error_(error) {}
  void Close();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  DWORD attributes_ = 0;  // the entry's attributes, given at Finish to a file that was there
  bool created_ = false;
};

class InstallRoot {
 public:
  // Opens and holds the install folder. Invalid when the folder cannot be
  // opened or is itself reached through a link (its final path is not its
  // parent's final path followed by its name).
  static InstallRoot Open(const std::wstring& install_dir);

  InstallRoot() = default;
  InstallRoot(InstallRoot&&) = default;
  InstallRoot& operator=(InstallRoot&&) = default;

  bool valid() const { return folder_.valid(); }
  // Why it is not valid: a Win32 error or kErrorOutsideInstallFolder.
  DWORD error() const { return folder_.error(); }
  // The folder as given, ending with a backslash.
  const std::wstring& dir() const { return dir_; }
  // The folder itself, held.
  const CheckedFolder& folder() const { return folder_; }

  // A root for the folder `name` directly below this one: made new when
  // `fresh` (failing with ERROR_ALREADY_EXISTS when something has the name),
  // else opened when it exists. Checked as every folder is.
  InstallRoot Below(const std::wstring& name, bool fresh) const;

  // Whether this root was made new (Below with `fresh`). Such a root adopts
  // nothing another program put in it: CreateIn and ChildFolder refuse a name
  // that is taken (ERROR_ALREADY_EXISTS) unless this root made what stands
  // there itself (an earlier entry of the same name, the second pass).
  bool made_new() const { return made_ != nullptr; }
  // Whether `relative` (below this root, no trailing backslash) is this root's
  // own: anything in a root that was opened, only what it made in one made new.
  bool IsOwn(const std::wstring& relative) const;

  // Deletes this folder and everything in it through handles (never through a
  // link). A name whose deletion would change the attributes of its other
  // names (a hard link to a read-only file) is set aside into the folder above.
  // 0 or the first Win32 error; the root is no longer valid.
  DWORD Remove() { return folder_.RemoveTree(above_.valid() ? &above_ : nullptr); }

  // The folder `relative` below this one (empty: this folder), every component
  // opened relative to its parent's handle and checked; missing ones are made
  // when `create`.
  CheckedFolder OpenFolder(const std::wstring& relative, bool create) const;
  // Makes the missing folders of `relative`. 0 or the Win32 error (kErrorOutsideInstallFolder).
  DWORD MakeFolders(const std::wstring& relative) const;
  // Opens `relative` for writing: created with `attributes` (and `flags`, such
  // as FILE_FLAG_WRITE_THROUGH) when missing, else emptied once checked. A file
  // this open created outside the install folder is deleted again through its
  // handle. A file with a second name (a hard link) is never written through:
  // its name here is removed and a new file made in its place.
  TargetFile OpenForWrite(const std::wstring& relative, DWORD attributes, DWORD flags = 0) const;
  // Creates the new file `name` (one bare name) in `folder`, a folder opened
  // through this root (OpenFolder, or folder() itself), with `attributes`.
  // Relative to that held handle no path is looked up again and nothing in the
  // name's place is opened, a link included (ERROR_ALREADY_EXISTS when the name
  // is taken), so the new file needs no look at its final path.
  TargetFile CreateIn(const CheckedFolder& folder, const std::wstring& name,
                      DWORD attributes) const;
  // The child folder `name` of `folder` (a folder opened through this root),
  // made when missing, checked as CheckedFolder::Child checks, held without
  // DELETE; refused in a root made new as CreateIn refuses.
  CheckedFolder ChildFolder(const CheckedFolder& folder, const std::wstring& name) const;

 private:
  // The names a root made new has made, upper case, relative to it. Shared
  // by the threads that unpack into it.
  struct MadeNames {
    std::mutex lock;
    std::unordered_set<std::wstring> names;
  };

  bool Inside(HANDLE handle) const;
  // `name` in `folder`, relative to this root, upper case.
  std::wstring Key(const CheckedFolder& folder, const std::wstring& name) const;
  void NoteMade(const std::wstring& key) const;
  bool WasMade(const std::wstring& key) const;

  std::wstring dir_;
  std::wstring final_;  // the folder's final path, ending with a backslash
  CheckedFolder folder_;
  CheckedFolder above_;  // the folder this root is below, if any
  std::unique_ptr<MadeNames> made_;
};

}  // namespace install
