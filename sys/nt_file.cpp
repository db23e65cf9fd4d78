#include "nt_file.h"

#include <winternl.h>

#include <cstring>

namespace sys {
namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);
using NtQueryObjectFn = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);

// FileRenameInformation, as the kernel takes it (RootDirectory honoured).
constexpr ULONG kFileRenameInformation = 10;
// The kernel reads this layout directly, so field order and types must not change. The name starts
// at file_name and runs on past the struct; its length is in bytes, without a closing null.
struct RenameInformation {
  BOOLEAN replace_if_exists;
  HANDLE root_directory;
  ULONG file_name_length;
  WCHAR file_name[1];
};

struct NtCalls {
  NtCreateFileFn create = nullptr;
  NtSetInformationFileFn set_information = nullptr;
  RtlNtStatusToDosErrorFn to_dos_error = nullptr;
  NtQueryObjectFn query_object = nullptr;
};

// The lookup runs on the first call only, and as a local static it is thread-safe. A function that
// is not found stays null, so callers test the pointer they need before using it.
const NtCalls& Calls() {
  static const NtCalls calls = [] {
    NtCalls found;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return found;
    found.create = reinterpret_cast<NtCreateFileFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
    found.set_information = reinterpret_cast<NtSetInformationFileFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
    found.to_dos_error = reinterpret_cast<RtlNtStatusToDosErrorFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    found.query_object = reinterpret_cast<NtQueryObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")));
    return found;
  }();
  return calls;
}

DWORD DosError(NTSTATUS status) {
  // Said plainly: callers tell "made meanwhile by someone else" by this code.
  if (status == kNameCollision) return ERROR_ALREADY_EXISTS;
  return Calls().to_dos_error ? Calls().to_dos_error(status) : ERROR_GEN_FAILURE;
}

// A bare name: one component, nothing that walks elsewhere.
bool IsBareName(const std::wstring& name) {
  // The colon is refused because on NTFS it names a stream or a drive: "a.txt" passes, "a.txt:b"
  // and "..\a.txt" do not.
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/:") == std::wstring::npos;
}

// As the object manager names a Win32 path: "\??\C:\..." or "\??\UNC\server\...".
std::wstring NtPath(const std::wstring& path) {
  return path.compare(0, 2, L"\\\\") == 0 ? L"\\??\\UNC" + path.substr(1) : L"\\??\\" + path;
}

}  // namespace

NtOpenResult NtOpen(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security,
                    ULONG file_attributes) {
  NtOpenResult result;
  if (folder != nullptr && !IsBareName(name)) {
    result.error = ERROR_INVALID_NAME;
    return result;
  }
  std::wstring object_name = folder != nullptr ? name : NtPath(name);
  if (!Calls().create || object_name.size() * sizeof(wchar_t) > 0xfffe) {
    result.error = ERROR_INVALID_PARAMETER;
    return result;
  }
  UNICODE_STRING unicode_name;
  unicode_name.Buffer = &object_name[0];
  unicode_name.Length = static_cast<USHORT>(object_name.size() * sizeof(wchar_t));
  unicode_name.MaximumLength = unicode_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode_name, OBJ_CASE_INSENSITIVE, folder, security);
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  const NTSTATUS status = Calls().create(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         file_attributes, share, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    result.error = DosError(status);
    return result;
  }
  result.handle = handle;
  return result;
}

bool RenameInFolder(HANDLE handle, HANDLE folder, const std::wstring& to, bool replace) {
  if (!IsBareName(to) || folder == nullptr || !Calls().set_information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The struct already holds one character and padding, so the buffer is slightly larger than
  // needed. In a 64-bit build "a.txt" takes 24 + 10 = 34 bytes, with the name at bytes 20 to 29.
  std::vector<unsigned char> buffer(sizeof(RenameInformation) + to.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
  rename->replace_if_exists = replace ? TRUE : FALSE;
  rename->root_directory = folder;
  rename->file_name_length = static_cast<ULONG>(to.size() * sizeof(wchar_t));
  std::memcpy(rename->file_name, to.data(), to.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK io = {};
  const NTSTATUS status = Calls().set_information(
      handle, &io, buffer.data(), static_cast<ULONG>(buffer.size()), kFileRenameInformation);
  if (status < 0) {
    SetLastError(DosError(status));
    return false;
  }
  return true;
}

HANDLE OpenFolderHandle(const std::wstring& path) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Full sharing means that
  // holding this handle does not stop others from using, renaming or deleting the folder.
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::vector<FolderEntry> ListFolder(HANDLE handle) {
  std::vector<FolderEntry> entries;
  ListFolder(handle, &entries);
  return entries;
}

bool ListFolder(HANDLE handle, std::vector<FolderEntry>* entries) {
  // Large: an install folder of a few thousand names is read in a few calls.
  std::vector<unsigned char> buffer(64 * 1024);
  // The first call restarts the listing, so a handle that was listed before gives all its names
  // again; later calls carry on from there.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(handle, kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      // The name has no closing null and its length is in bytes, so it is halved to get
      // characters.
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") entries->push_back({name, info->FileAttributes});
      // Entries are chained by byte offsets from one to the next; 0 marks the last one in this
      // buffer, and the outer loop then fetches more.
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  // The loop ends only on a failed call, and this code alone means that the end was reached. After
  // another error, the names read so far stay in `entries`.
  return GetLastError() == ERROR_NO_MORE_FILES;
}

std::wstring KernelPath(HANDLE handle) {
  // One call, where the Win32 form would also look up the drive letter, which
  // costs more than the rename it guards.
  alignas(OBJECT_NAME_INFORMATION) unsigned char buffer[4096];
  ULONG size = 0;
  // The buffer takes both the struct and the characters it points to. A name too long for it makes
  // the call fail, which gives an empty string, not a cut one.
  if (!Calls().query_object ||
      Calls().query_object(handle, ObjectNameInformation, buffer, sizeof(buffer), &size) < 0) {
    return std::wstring();
  }
  const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer);
  return std::wstring(name->Name.Buffer, name->Name.Length / sizeof(wchar_t));
}

}  // namespace sys
