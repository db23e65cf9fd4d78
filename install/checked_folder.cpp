#include "checked_folder.h"

#include <winternl.h>

#include <cwchar>
#include <type_traits>
#include <utility>

#include "sys/handle_delete.h"

namespace install {
namespace {

constexpr ACCESS_MASK kFolderAccess =
    DELETE | SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);

// The kernel's calls, taken from ntdll, which the system maps into every process
// before any import is resolved: an import of it would make a name the loader
// searches for.
struct NtCalls {
  decltype(&NtCreateFile) create_file = nullptr;
  decltype(&NtSetInformationFile) set_information = nullptr;
  decltype(&NtQueryObject) query_object = nullptr;
  decltype(&RtlNtStatusToDosError) status_to_error = nullptr;
};

const NtCalls& Nt() {
  static const NtCalls calls = [] {
    NtCalls found;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto look = [ntdll](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
    };
    look(found.create_file, "NtCreateFile");
    look(found.set_information, "NtSetInformationFile");
    look(found.query_object, "NtQueryObject");
    look(found.status_to_error, "RtlNtStatusToDosError");
    return found;
  }();
  return calls;
}

bool SameText(const wchar_t* a, size_t a_size, const std::wstring& b) {
  return CompareStringOrdinal(a, static_cast<int>(a_size), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = other.Release();
  }
  return *this;
}

HANDLE OwnedHandle::Release() {
  const HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  return handle;
}

void OwnedHandle::Reset() {
  if (valid()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

std::wstring FinalPath(HANDLE handle) {
  // The kernel's name of the open file: one call, where the Win32 form would
  // also look up the drive letter, which costs more than the rename it guards.
  alignas(OBJECT_NAME_INFORMATION) unsigned char buffer[4096];
  ULONG size = 0;
  if (Nt().query_object(handle, ObjectNameInformation, buffer, sizeof(buffer), &size) < 0) {
    return std::wstring();
  }
  const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer);
  return std::wstring(name->Name.Buffer, name->Name.Length / sizeof(wchar_t));
}

OwnedHandle OpenChild(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                      unsigned long disposition, unsigned long options, DWORD* error) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      Nt().create_file(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   kShareAll, disposition,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                       FILE_OPEN_FOR_BACKUP_INTENT,
                   nullptr, 0);
  if (status < 0) {
    *error = status == kNameCollision ? ERROR_ALREADY_EXISTS : Nt().status_to_error(status);
    return OwnedHandle();
  }
  *error = 0;
  return OwnedHandle(handle);
}

bool DeleteAndClose(OwnedHandle handle) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof(basic));
  const bool marked = sys::MarkForDeletion(handle.get());
  handle.Reset();
  return marked;
}

bool RenameInto(HANDLE handle, HANDLE folder, const std::wstring& name, bool replace) {
  // The kernel's own call: the Win32 one would take the bare name for a path
  // relative to the current folder.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::wmemcpy(rename->FileName, name.c_str(), name.size() + 1);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = Nt().set_information(handle, &io, rename,
                                               static_cast<ULONG>(buffer.size()),
                                               FileRenameInformation);
  if (status >= 0) return true;
  SetLastError(Nt().status_to_error(status));
  return false;
}

bool CheckedFolder::IsOwnChild(HANDLE handle, const std::wstring& name) const {
  // A reparse point opened as itself still names its own place; it must not be followed.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // Both final paths spell the shared folders as they are on disk.
  const std::wstring path = FinalPath(handle);
  return path.size() == final_.size() + 1 + name.size() &&
         path.compare(0, final_.size(), final_) == 0 && path[final_.size()] == L'\\' &&
         SameText(path.c_str() + final_.size() + 1, name.size(), name);
}

CheckedFolder CheckedFolder::Child(const std::wstring& name, bool create) const {
  DWORD error = 0;
  OwnedHandle child;
  bool made = false;
  if (create) {
    child = OpenChild(handle(), name, kFolderAccess, FILE_CREATE, FILE_DIRECTORY_FILE, &error);
    made = child.valid();
  }
  if (!child.valid() && (!create || error == ERROR_ALREADY_EXISTS)) {
    child = OpenChild(handle(), name, kFolderAccess, FILE_OPEN, FILE_DIRECTORY_FILE, &error);
  }
  if (!child.valid()) return CheckedFolder(error);
  if (!IsOwnChild(child.get(), name)) {
    if (made) DeleteAndClose(std::move(child));
    return CheckedFolder(kErrorOutsideInstallFolder);
  }
  std::wstring path = FinalPath(child.get());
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
  if (!valid() || !DuplicateHandle(GetCurrentProcess(), handle(), GetCurrentProcess(), &copy, 0,
                                   FALSE, DUPLICATE_SAME_ACCESS)) {
    return CheckedFolder(valid() ? GetLastError() : error_);
  }
  return CheckedFolder(OwnedHandle(copy), final_);
}

bool CheckedFolder::List(std::vector<Entry>* entries) const {
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(handle(), kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
      return GetLastError() == ERROR_NO_MORE_FILES;
    }
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries->push_back({name, (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

DWORD CheckedFolder::RemoveTree() {
  std::vector<Entry> entries;
  if (!List(&entries)) return GetLastError();
  DWORD first_error = 0;
  const auto note = [&first_error](DWORD error) {
    if (first_error == 0) first_error = error;
  };
  for (const Entry& entry : entries) {
    DWORD error = 0;
    OwnedHandle child = OpenChild(handle(), entry.name, kFolderAccess | FILE_WRITE_ATTRIBUTES,
                                  FILE_OPEN, 0, &error);
    if (!child.valid()) {
      note(error);
      continue;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool is_link =
        GetFileInformationByHandleEx(child.get(), FileAttributeTagInfo, &tag, sizeof(tag)) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (is_link) {
      // Opened as itself: deleting it removes the link, never what it points at.
      if (!DeleteAndClose(std::move(child))) note(GetLastError());
    } else if (!IsOwnChild(child.get(), entry.name)) {
      note(kErrorOutsideInstallFolder);  // leads elsewhere: left alone
    } else if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      std::wstring path = FinalPath(child.get());
      note(CheckedFolder(std::move(child), std::move(path)).RemoveTree());
    } else if (!DeleteAndClose(std::move(child))) {
      note(GetLastError());
    }
  }
  if (first_error == 0 && !DeleteAndClose(std::move(handle_))) note(GetLastError());
  return first_error;
}

}  // namespace install
