#include "install_root.h"

#include <cwchar>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "link_guard.h"
#include "sys/handle_delete.h"

namespace install {
namespace {

// Vista and later; looked up at run time so that the program still starts on XP.
struct HandleCalls {
  decltype(&GetFinalPathNameByHandleW) final_path = nullptr;
  decltype(&SetFileInformationByHandle) set_information = nullptr;
  decltype(&GetFileInformationByHandleEx) get_information = nullptr;
};

const HandleCalls& Calls() {
  static const HandleCalls calls = [] {
    HandleCalls found;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto look = [kernel](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          reinterpret_cast<void*>(GetProcAddress(kernel, name)));
    };
    look(found.final_path, "GetFinalPathNameByHandleW");
    look(found.set_information, "SetFileInformationByHandle");
    look(found.get_information, "GetFileInformationByHandleEx");
    return found;
  }();
  return calls;
}

// The path the system resolved for an open handle ("\\?\C:\..."), with links,
// junctions and mount points on the way already followed; empty when it
// cannot be had (or is longer than any install folder needs).
std::wstring FinalPath(HANDLE handle) {
  wchar_t buffer[2048];
  const DWORD size = Calls().final_path(handle, buffer, static_cast<DWORD>(std::size(buffer)), 0);
  return size < std::size(buffer) ? std::wstring(buffer, size) : std::wstring();
}

// Whether a final path lies below the install folder's final path `root`.
bool IsBelow(const std::wstring& path, const std::wstring& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
}

std::wstring WithSeparator(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

HANDLE OpenFolder(const std::wstring& path, DWORD access, DWORD flags) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The final path of an existing folder, followed to wherever it leads; empty
// when it cannot be opened.
std::wstring FolderFinalPath(const std::wstring& path) {
  const HANDLE folder = OpenFolder(path, FILE_READ_ATTRIBUTES, 0);
  if (folder == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring final_path = FinalPath(folder);
  CloseHandle(folder);
  return final_path;
}

// Deletes through the handle (a read-only file too) and closes it.
void DeleteAndClose(HANDLE handle) {
  if (Calls().set_information) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    Calls().set_information(handle, FileBasicInfo, &basic, sizeof(basic));
    sys::MarkForDeletion(handle);
  }
  CloseHandle(handle);
}

}  // namespace

TargetFile::TargetFile(HANDLE handle, std::wstring path, DWORD attributes, bool created)
    : handle_(handle), path_(std::move(path)), attributes_(attributes), created_(created) {}

TargetFile::~TargetFile() { Close(); }

void TargetFile::Close() {
  if (valid()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool TargetFile::Write(const void* data, DWORD size) {
  DWORD written = 0;
  if (!WriteFile(handle_, data, size, &written, nullptr)) return false;
  if (written == size) return true;
  SetLastError(ERROR_WRITE_FAULT);
  return false;
}

bool TargetFile::Finish(const FILETIME& time) {
  if (created_ || !Calls().set_information) {
    SetFileTime(handle_, &time, nullptr, &time);
  } else {
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = time.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(time.dwHighDateTime);
    basic.LastWriteTime = basic.CreationTime;
    basic.FileAttributes = attributes_;
    Calls().set_information(handle_, FileBasicInfo, &basic, sizeof(basic));
  }
  const BOOL closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return closed != FALSE;
}

void TargetFile::Discard() {
  if (!valid()) return;
  DeleteAndClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (!Calls().set_information) DeleteFileW(path_.c_str());
}

bool TargetFile::MoveTo(const std::wstring& to) {
  if (!valid()) return false;
  if (!Calls().set_information) {
    if (!MoveFileW(path_.c_str(), to.c_str())) return false;
    path_ = to;
    return true;
  }
  // The kernel takes an NT path here.
  const std::wstring name = L"\\??\\" + to;
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::wmemcpy(rename->FileName, name.c_str(), name.size() + 1);
  return Calls().set_information(handle_, FileRenameInfo, rename,
                                 static_cast<DWORD>(buffer.size())) != FALSE;
}

InstallRoot InstallRoot::Open(const std::wstring& install_dir) {
  InstallRoot root;
  root.dir_ = WithSeparator(install_dir);
  if (!Calls().final_path) {
    root.final_ = root.dir_;  // checked by name instead
    return root;
  }
  const std::wstring final_path = FolderFinalPath(root.dir_);
  // The folder itself must not be a link: resolved, it is still its parent's child.
  const std::wstring parent = ChosenParent(root.dir_);
  if (final_path.empty() || parent.empty()) return root;
  const std::wstring parent_final = WithSeparator(FolderFinalPath(parent));
  const std::wstring leaf = root.dir_.substr(parent.size(), root.dir_.size() - parent.size() - 1);
  if (parent_final.size() > 1 && final_path.compare(0, parent_final.size(), parent_final) == 0 &&
      lstrcmpiW(final_path.c_str() + parent_final.size(), leaf.c_str()) == 0) {
    root.final_ = WithSeparator(final_path);
  }
  return root;
}

bool InstallRoot::Inside(HANDLE handle) const {
  if (!Calls().final_path) return true;  // looked at by name before the open
  // Both final paths spell the shared folders as they are on disk.
  return IsBelow(FinalPath(handle), final_);
}

bool InstallRoot::RefusedByName(const std::wstring& path) const {
  return !Calls().final_path && CrossesLink(ChosenParent(dir_), path);
}

DWORD InstallRoot::CheckCreatedFolder(const std::wstring& path) const {
  // The folder was just made: its own name is not followed, in case it was swapped.
  const HANDLE folder =
      OpenFolder(path, DELETE | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
  if (folder == INVALID_HANDLE_VALUE) return GetLastError();
  if (Inside(folder)) {
    CloseHandle(folder);
    return 0;
  }
  DeleteAndClose(folder);
  return kErrorOutsideInstallFolder;
}

DWORD InstallRoot::MakeFolder(const std::wstring& path, bool check_existing) const {
  if (path.size() < dir_.size()) return 0;  // the install folder itself
  if (RefusedByName(path)) return kErrorOutsideInstallFolder;
  if (CreateDirectoryW(path.c_str(), nullptr)) return CheckCreatedFolder(path);
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    error = MakeFolder(path.substr(0, path.rfind(L'\\')), false);
    if (error != 0) return error;
    if (CreateDirectoryW(path.c_str(), nullptr)) return CheckCreatedFolder(path);
    error = GetLastError();
  }
  if (error != ERROR_ALREADY_EXISTS) return error;
  if (!check_existing || !Calls().final_path) return 0;  // what is written into it is checked
  return IsBelow(WithSeparator(FolderFinalPath(path)), final_) ? 0 : kErrorOutsideInstallFolder;
}

DWORD InstallRoot::MakeFolders(const std::wstring& relative, bool check_existing) const {
  std::wstring path = dir_ + relative;
  while (path.size() >= dir_.size() && path.back() == L'\\') path.pop_back();
  return MakeFolder(path, check_existing);
}

TargetFile InstallRoot::OpenForWrite(const std::wstring& relative, DWORD attributes) const {
  const std::wstring path = dir_ + relative;
  if (RefusedByName(path)) return TargetFile(kErrorOutsideInstallFolder);
  // DELETE: a file that must not stay is removed through this very handle.
  constexpr DWORD kAccess = GENERIC_WRITE | DELETE;
  const DWORD given = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  // CREATE_NEW never opens what is there, a link included.
  HANDLE handle = CreateFileW(path.c_str(), kAccess, 0, nullptr, CREATE_NEW, given, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    if (Inside(handle)) return TargetFile(handle, path, given, true);
    DeleteAndClose(handle);
    return TargetFile(kErrorOutsideInstallFolder);
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return TargetFile(error);

  // An earlier file: opened without following a link in its place, and emptied
  // only once checked.
  handle = CreateFileW(path.c_str(), kAccess, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return TargetFile(GetLastError());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool is_link = Calls().get_information &&
                       Calls().get_information(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
                       (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (is_link || !Inside(handle)) {
    CloseHandle(handle);
    return TargetFile(kErrorOutsideInstallFolder);
  }
  if (!SetEndOfFile(handle)) {
    const DWORD cut_error = GetLastError();
    CloseHandle(handle);
    return TargetFile(cut_error);
  }
  return TargetFile(handle, path, given, false);
}

TargetFile InstallRoot::OpenForMove(const std::wstring& relative) const {
  const std::wstring path = dir_ + relative;
  if (RefusedByName(path)) return TargetFile(kErrorOutsideInstallFolder);
  const HANDLE handle = CreateFileW(path.c_str(), DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return TargetFile(GetLastError());
  if (!Inside(handle)) {
    CloseHandle(handle);
    return TargetFile(kErrorOutsideInstallFolder);
  }
  return TargetFile(handle, path, 0, false);
}

}  // namespace install
