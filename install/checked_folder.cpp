#include "checked_folder.h"

#include <utility>

#include "displace.h"
#include "sys/handle_delete.h"
#include "sys/nt_file.h"
#include "sys/support_log.h"
#include "sys/text.h"

namespace install {
namespace {

// DELETE is asked for from the start because a folder is removed through the same handle that was
// checked, by Child for one it has just made and by RemoveTree.
constexpr ACCESS_MASK kFolderAccess =
    DELETE | SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SameText(const wchar_t* a, size_t a_size, const std::wstring& b) {
  return CompareStringOrdinal(a, static_cast<int>(a_size), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Marks the name behind `handle` for deletion when it closes.
bool MarkName(HANDLE handle) {
  if (sys::HasOtherNames(handle)) {
    // Its attributes are its other names' too: they stay as they are.
    return sys::MarkForDeletion(handle) || sys::MarkForDeletionKeepingAttributes(handle);
  }
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // a read-only file too
  SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic));
  return sys::MarkForDeletion(handle);
}

}  // namespace

OwnedHandle OpenChild(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                      unsigned long disposition, unsigned long options, DWORD* error) {
  const sys::NtOpenResult opened =
      sys::NtOpen(parent, name, access, kShareAll, disposition,
                  options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
  *error = opened.error;
  return OwnedHandle(opened.handle);
}

bool DeleteAndClose(OwnedHandle handle) {
  const bool marked = MarkName(handle.get());
  handle.Reset();
  return marked;
}

std::wstring SetAsideName() {
  return sys::FormatW(L"%s0.del", RandomDisplaceText().c_str());
}

bool CheckedFolder::IsOwnChild(HANDLE handle, const std::wstring& name) const {
  // A reparse point opened as itself still names its own place; it must not be followed.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // Both final paths spell the shared folders as they are on disk.
  const std::wstring path = sys::KernelPath(handle);
  // The length test comes first and keeps the index in range. With a folder path of 8 characters
  // and a name of 3, the path must have 12, with the backslash at index 8. The folder part must
  // match exactly; the name may differ in case, since the caller's spelling need not be the one on
  // disk.
  return path.size() == final_.size() + 1 + name.size() &&
         path.compare(0, final_.size(), final_) == 0 && path[final_.size()] == L'\\' &&
         SameText(path.c_str() + final_.size() + 1, name.size(), name);
}

CheckedFolder CheckedFolder::Child(const std::wstring& name, bool create, bool removable,
                                   bool* made_here) const {
  const ACCESS_MASK access = removable ? kFolderAccess : kFolderAccess & ~DELETE;
  DWORD error = 0;
  OwnedHandle child;
  bool made = false;
  if (made_here != nullptr) *made_here = false;
  if (create) {
    child = OpenChild(handle(), name, access, FILE_CREATE, FILE_DIRECTORY_FILE, &error);
    made = child.valid();
  }
  if (!child.valid() && (!create || error == ERROR_ALREADY_EXISTS)) {
    child = OpenChild(handle(), name, access, FILE_OPEN, FILE_DIRECTORY_FILE, &error);
  }
  if (!child.valid()) return CheckedFolder(error);
  if (!IsOwnChild(child.get(), name)) {
    if (made && !removable) {
      child = OpenChild(handle(), name, kFolderAccess, FILE_OPEN, FILE_DIRECTORY_FILE, &error);
    }
    if (made && child.valid()) DeleteAndClose(std::move(child));
    return CheckedFolder(kErrorOutsideInstallFolder);
  }
  std::wstring path = sys::KernelPath(child.get());
  if (made_here != nullptr) *made_here = made;
  return CheckedFolder(std::move(child), std::move(path));
}

OwnedHandle CheckedFolder::ChildFile(const std::wstring& name, ACCESS_MASK access,
                                     DWORD* error) const {
  OwnedHandle file = OpenChild(handle(), name, access, FILE_OPEN, FILE_NON_DIRECTORY_FILE, error);
  if (file.valid() && !IsOwnChild(file.get(), name)) {
    *error = kErrorOutsideInstallFolder;
    return OwnedHandle();
  }
  return file;
}

CheckedFolder CheckedFolder::Duplicate() const {
  HANDLE copy = INVALID_HANDLE_VALUE;
  // Duplicating an invalid folder gives an invalid one with the same error.
  if (!valid() || !DuplicateHandle(GetCurrentProcess(), handle(), GetCurrentProcess(), &copy, 0,
                                   FALSE, DUPLICATE_SAME_ACCESS)) {
    return CheckedFolder(valid() ? GetLastError() : error_);
  }
  return CheckedFolder(OwnedHandle(copy), final_);
}

bool CheckedFolder::List(std::vector<Entry>* entries) const {
  std::vector<sys::FolderEntry> found;
  if (!sys::ListFolder(handle(), &found)) return false;
  for (sys::FolderEntry& entry : found) {
    entries->push_back({std::move(entry.name), (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  }
  return true;
}

DWORD CheckedFolder::RemoveChild(const std::wstring& name, const CheckedFolder* aside) const {
  DWORD error = 0;
  OwnedHandle child =
      OpenChild(handle(), name, kFolderAccess | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0, &error);
  if (!child.valid()) return error;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool is_link =
      GetFileInformationByHandleEx(child.get(), FileAttributeTagInfo, &tag, sizeof(tag)) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (is_link) {
    // Opened as itself: deleting it removes the link, never what it points at.
    return DeleteAndClose(std::move(child)) ? 0 : GetLastError();
  }
  if (!IsOwnChild(child.get(), name)) return kErrorOutsideInstallFolder;  // leads elsewhere: left
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    std::wstring path = sys::KernelPath(child.get());
    return CheckedFolder(std::move(child), std::move(path)).RemoveTree(aside);
  }
  if (MarkName(child.get())) return 0;  // deleted as the handle closes
  error = GetLastError();
  if (!sys::HasOtherNames(child.get())) return error;
  // A second name of a read-only file (a hard link planted here): deleting it
  // here would clear the attribute of the other name too.
  const std::wstring moved = SetAsideName();
  if (aside != nullptr && sys::RenameInFolder(child.get(), aside->handle(), moved, false)) {
    sys::Log("%s: a second name of a read-only file, set aside as %s",
             sys::WideToUtf8(name).c_str(), sys::WideToUtf8(moved).c_str());
    return 0;
  }
  error = GetLastError();
  sys::Log("%s: a second name of a read-only file, left in place", sys::WideToUtf8(name).c_str());
  return error;
}

DWORD CheckedFolder::RemoveTree(const CheckedFolder* aside) {
  std::vector<Entry> entries;
  if (!List(&entries)) return GetLastError();
  DWORD first_error = 0;
  for (const Entry& entry : entries) {
    const DWORD error = RemoveChild(entry.name, aside);
    if (first_error == 0) first_error = error;
  }
  if (first_error == 0 && !DeleteAndClose(std::move(handle_))) first_error = GetLastError();
  return first_error;
}

}  // namespace install
