#include "install_root.h"

#include <utility>

#include "link_guard.h"
#include "sys/handle_delete.h"
#include "sys/nt_file.h"

namespace install {
namespace {

// Whether a final path lies below the install folder's final path `root`.
bool IsBelow(const std::wstring& path, const std::wstring& root) {
  // `root` must end with a backslash: without it, "\App" would also match "\App2\x". The size test
  // refuses the folder itself, and an empty path.
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
}

std::wstring WithSeparator(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

OwnedHandle OpenFolderByPath(const std::wstring& path) {
  // Backup semantics are what let CreateFileW open a folder. Links are followed here on purpose,
  // so that the handle's final path shows where the name really leads.
  return OwnedHandle(CreateFileW(path.c_str(),
                                 FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                                     SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::wstring Upper(const std::wstring& text) {
  std::wstring upper(text);
  if (!text.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                  static_cast<int>(text.size()), &upper[0], static_cast<int>(upper.size()),
                  nullptr, nullptr, 0);
  }
  return upper;
}

// A file that has another name besides this one.
bool HasSecondName(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks > 1;
}

}  // namespace

TargetFile::TargetFile(HANDLE handle, DWORD attributes, bool created)
    : handle_(handle), attributes_(attributes), created_(created) {}

TargetFile::TargetFile(TargetFile&& other) noexcept { *this = std::move(other); }

TargetFile& TargetFile::operator=(TargetFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    error_ = other.error_;
    attributes_ = other.attributes_;
    created_ = other.created_;
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  return *this;
}

TargetFile::~TargetFile() { Close(); }

void TargetFile::Close() {
  if (valid()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool TargetFile::Write(const void* data, DWORD size) {
  DWORD written = 0;
  if (!WriteFile(handle_, data, size, &written, nullptr)) return false;
  if (written == size) return true;
  // WriteFile reports success for a short write, so an error is set for the caller to read.
  SetLastError(ERROR_WRITE_FAULT);
  return false;
}

bool TargetFile::Flush() { return FlushFileBuffers(handle_) != FALSE; }

bool TargetFile::Finish(const FILETIME& time) {
  if (created_) {
    SetFileTime(handle_, &time, nullptr, &time);
  } else {
    // The attributes passed to an open of an existing file have no effect, so they are applied
    // here. Fields left at zero, the access and change times, stay as they are.
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = time.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(time.dwHighDateTime);
    basic.LastWriteTime = basic.CreationTime;
    basic.FileAttributes = attributes_;
    SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof(basic));
  }
  const BOOL closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return closed != FALSE;
}

void TargetFile::Discard() {
  if (!valid()) return;
  // The OwnedHandle takes over the handle, so the member is reset next, or the destructor would
  // close it a second time.
  DeleteAndClose(OwnedHandle(handle_));
  handle_ = INVALID_HANDLE_VALUE;
}

InstallRoot InstallRoot::Open(const std::wstring& install_dir) {
  InstallRoot root;
  root.dir_ = WithSeparator(install_dir);
  OwnedHandle folder = OpenFolderByPath(root.dir_);
  if (!folder.valid()) {
    root.folder_ = CheckedFolder(GetLastError());
    return root;
  }
  // Refusal is the starting state: each early return below leaves the root invalid with this
  // error, and only the full match replaces it.
  root.folder_ = CheckedFolder(kErrorOutsideInstallFolder);
  // The folder itself must not be a link: resolved, it is still its parent's child.
  const std::wstring final_path = sys::KernelPath(folder.get());
  const std::wstring parent = ChosenParent(root.dir_);
  if (final_path.empty() || parent.empty()) return root;
  const OwnedHandle parent_folder = OpenFolderByPath(parent);
  if (!parent_folder.valid()) return root;
  const std::wstring parent_final = WithSeparator(sys::KernelPath(parent_folder.get()));
  // For "D:\Apps\Prod\" the parent is "D:\Apps\", so 13 - 8 - 1 = 4 characters, "Prod", are taken
  // without the backslash.
  const std::wstring leaf = root.dir_.substr(parent.size(), root.dir_.size() - parent.size() - 1);
  // WithSeparator turns an empty path into a lone backslash, hence the size test. The rest of the
  // final path must be the leaf alone, in any case, since the user may have typed it differently
  // from the disk.
  if (parent_final.size() > 1 && final_path.compare(0, parent_final.size(), parent_final) == 0 &&
      lstrcmpiW(final_path.c_str() + parent_final.size(), leaf.c_str()) == 0) {
    root.final_ = WithSeparator(final_path);
    root.folder_ = CheckedFolder(std::move(folder), final_path);
  }
  return root;
}

InstallRoot InstallRoot::Below(const std::wstring& name, bool fresh) const {
  InstallRoot below;
  below.dir_ = dir_ + name + L'\\';
  if (fresh) {
    DWORD error = 0;
    OwnedHandle made = OpenChild(folder_.handle(), name,
                                 DELETE | SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                     FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                 FILE_CREATE, FILE_DIRECTORY_FILE, &error);
    if (!made.valid()) {
      below.folder_ = CheckedFolder(error);
      return below;
    }
    if (!folder_.IsOwnChild(made.get(), name)) {
      DeleteAndClose(std::move(made));
      below.folder_ = CheckedFolder(kErrorOutsideInstallFolder);
      return below;
    }
    std::wstring path = sys::KernelPath(made.get());
    below.folder_ = CheckedFolder(std::move(made), std::move(path));
    below.made_ = std::make_unique<MadeNames>();
  } else {
    below.folder_ = folder_.Child(name, false);
  }
  if (below.folder_.valid()) {
    below.final_ = below.folder_.final_path() + L'\\';
    below.above_ = folder_.Duplicate();
  }
  return below;
}

std::wstring InstallRoot::Key(const CheckedFolder& folder, const std::wstring& name) const {
  const std::wstring& path = folder.final_path();
  const std::wstring prefix =
      path.size() > final_.size() ? path.substr(final_.size()) + L'\\' : std::wstring();
  return Upper(prefix + name);
}

void InstallRoot::NoteMade(const std::wstring& key) const {
  const std::lock_guard<std::mutex> hold(made_->lock);
  made_->names.insert(key);
}

bool InstallRoot::WasMade(const std::wstring& key) const {
  const std::lock_guard<std::mutex> hold(made_->lock);
  return made_->names.count(key) != 0;
}

bool InstallRoot::IsOwn(const std::wstring& relative) const {
  return !made_new() || WasMade(Upper(relative));
}

CheckedFolder InstallRoot::ChildFolder(const CheckedFolder& folder,
                                       const std::wstring& name) const {
  bool made = false;
  CheckedFolder child = folder.Child(name, true, false, &made);
  if (!made_new() || !child.valid()) return child;
  const std::wstring key = Key(folder, name);
  if (made) {
    NoteMade(key);
  } else if (!WasMade(key)) {
    // Another program's folder: what it holds, and it, stay its own.
    return CheckedFolder(ERROR_ALREADY_EXISTS);
  }
  return child;
}

CheckedFolder InstallRoot::OpenFolder(const std::wstring& relative, bool create) const {
  CheckedFolder at = folder_.Duplicate();  // a handle of its own, for the walk
  size_t start = 0;
  // "bin\res" opens "bin" and then "res" from its handle; empty segments are skipped. The first
  // failure ends the walk, and `at` carries its error out.
  while (at.valid() && start < relative.size()) {
    size_t end = relative.find(L'\\', start);
    if (end == std::wstring::npos) end = relative.size();
    if (end > start) at = at.Child(relative.substr(start, end - start), create);
    start = end + 1;
  }
  return at;
}

DWORD InstallRoot::MakeFolders(const std::wstring& relative) const {
  const CheckedFolder folder = OpenFolder(relative, true);
  return folder.valid() ? 0 : folder.error();
}

bool InstallRoot::Inside(HANDLE handle) const {
  // Both final paths spell the shared folders as they are on disk.
  return valid() && IsBelow(sys::KernelPath(handle), final_);
}

TargetFile InstallRoot::CreateIn(const CheckedFolder& folder, const std::wstring& name,
                                 DWORD attributes) const {
  if (!valid() || !folder.valid()) return TargetFile(kErrorOutsideInstallFolder);
  const DWORD given = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  const auto create = [&] {
    return sys::NtOpen(folder.handle(), name, GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                       FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, nullptr, given);
  };
  sys::NtOpenResult made = create();
  if (made_new()) {
    const std::wstring key = Key(folder, name);
    if (!made.valid() && made.error == ERROR_ALREADY_EXISTS && WasMade(key)) {
      // This root's own file of an earlier entry: a new file takes its name.
      DWORD error = 0;
      OwnedHandle earlier = OpenChild(folder.handle(), name,
                                      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_OPEN, FILE_NON_DIRECTORY_FILE, &error);
      if (earlier.valid() && DeleteAndClose(std::move(earlier))) made = create();
    }
    if (made.valid()) NoteMade(key);
  }
  if (!made.valid()) return TargetFile(made.error);
  return TargetFile(made.handle, given, true);
}

TargetFile InstallRoot::OpenForWrite(const std::wstring& relative, DWORD attributes,
                                     DWORD flags) const {
  if (!valid()) return TargetFile(kErrorOutsideInstallFolder);
  const std::wstring path = dir_ + relative;
  // DELETE: a file that must not stay is removed through this very handle.
  constexpr DWORD kAccess = GENERIC_WRITE | DELETE;
  // Zero would mean "leave unchanged" in Finish, so a file that was there before gets the normal
  // attributes instead.
  const DWORD given = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  // The second pass is for a file whose name was removed in the first. If a file with a second
  // name turns up again, the open is refused.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // CREATE_NEW never opens what is there, a link included.
    HANDLE handle =
        CreateFileW(path.c_str(), kAccess, 0, nullptr, CREATE_NEW, given | flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      // The path is resolved by name, so a link in a folder above the file could still lead
      // outside; the handle's final path settles it.
      if (Inside(handle)) return TargetFile(handle, given, true);
      DeleteAndClose(OwnedHandle(handle));
      return TargetFile(kErrorOutsideInstallFolder);
    }
    const DWORD error = GetLastError();
    // A missing folder ends here too, as this method makes none: MakeFolders has to come first.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return TargetFile(error);

    // An earlier file: opened without following a link in its place, and emptied
    // only once checked.
    handle = CreateFileW(path.c_str(), kAccess, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return TargetFile(GetLastError());
    // Owns the handle during the checks, so each refusal closes the file with its contents
    // untouched.
    OwnedHandle earlier(handle);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool is_link =
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (is_link || !Inside(handle)) return TargetFile(kErrorOutsideInstallFolder);
    if (HasSecondName(handle)) {
      // Writing would change the file under its other name too: this name goes
      // (its attributes untouched, as they are the other name's too) and a new
      // file takes it.
      if (!sys::MarkForDeletion(handle)) return TargetFile(kErrorOutsideInstallFolder);
      // Leaving this pass closes `earlier`, and with it the marked file, before CREATE_NEW tries
      // the name again.
      continue;
    }
    // A newly opened handle stands at offset 0, so this cuts the file to nothing.
    if (!SetEndOfFile(handle)) return TargetFile(GetLastError());
    return TargetFile(earlier.Release(), given, false);
  }
  return TargetFile(kErrorOutsideInstallFolder);
}

}  // namespace install
