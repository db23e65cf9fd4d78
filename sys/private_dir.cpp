#include "private_dir.h"

#include <ntsecapi.h>
#include <sddl.h>
#include <winternl.h>

#include "handle_delete.h"
#include "text.h"

namespace sys {
namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// Full access for the administrators and SYSTEM, none for anyone else, nothing
// inherited from the user's folder above.
constexpr wchar_t kSecurity[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Makes the folder and opens it in one step, so the handle is the folder made
// here and nothing that took its name in between. Fails when anything at all
// stands at the name already. No delete sharing: while it is held, it cannot be
// renamed or removed.
HANDLE CreateNewFolder(const std::wstring& path, PSECURITY_DESCRIPTOR security) {
  const auto create = reinterpret_cast<NtCreateFileFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
  // As the object manager names it: "\\??\\C:\\..." or "\\??\\UNC\\server\\...".
  std::wstring name = path.compare(0, 2, L"\\\\") == 0 ? L"\\??\\UNC" + path.substr(1)
                                                     : L"\\??\\" + path;
  if (!create || name.size() * sizeof(wchar_t) > 0xfffe) return INVALID_HANDLE_VALUE;
  UNICODE_STRING unicode_name;
  unicode_name.Buffer = &name[0];
  unicode_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicode_name.MaximumLength = unicode_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode_name, OBJ_CASE_INSENSITIVE, nullptr, security);
  IO_STATUS_BLOCK status = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS result = create(&handle, FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE, &attributes,
                                 &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                                 FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return result >= 0 ? handle : INVALID_HANDLE_VALUE;
}

}  // namespace

PrivateDir PrivateDir::Create(const std::wstring& parent, const std::wstring& prefix) {
  unsigned long random[2] = {};
  if (!RtlGenRandom(random, sizeof(random))) return PrivateDir();
  const std::wstring path = parent + prefix + FormatW(L"-%08lx%08lx", random[0], random[1]);
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecurity, SDDL_REVISION_1, &security,
                                                            nullptr)) {
    return PrivateDir();
  }
  const HANDLE handle = CreateNewFolder(path, security);
  LocalFree(security);
  if (handle == INVALID_HANDLE_VALUE) return PrivateDir();
  return PrivateDir(handle, path + L"\\");
}

PrivateDir::~PrivateDir() { Remove(); }

void PrivateDir::Remove() {
  if (!valid()) return;
  const bool deleted = MarkForDeletion(handle_);
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  // XP, where the user is an administrator anyway.
  if (!deleted) RemoveDirectoryW(path_.c_str());
}

}  // namespace sys
