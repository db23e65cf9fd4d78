#include "private_dir.h"

#include <aclapi.h>
#include <ntsecapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cwctype>
#include <vector>

#include "handle_delete.h"
#include "nt_file.h"
#include "owned_handle.h"
#include "text.h"

namespace sys {
namespace {

// Owned by the administrators; full access for them and SYSTEM, none for
// anyone else, nothing inherited from the user's folder above. A limited user
// cannot make a folder owned by the administrators, so this is also the proof
// that a folder left behind is one of ours.
constexpr wchar_t kSecurity[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

constexpr size_t kRandomDigits = 16;

bool IsLeftoverName(const std::wstring& name, const std::wstring& prefix) {
  if (name.size() != prefix.size() + 1 + kRandomDigits ||
      _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) != 0 || name[prefix.size()] != L'-') {
    return false;
  }
  for (size_t i = prefix.size() + 1; i < name.size(); ++i) {
    if (!std::iswxdigit(name[i])) return false;
  }
  return true;
}

bool IsLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) ||
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Reads one piece of this process's token.
template <typename T>
bool TokenPart(TOKEN_INFORMATION_CLASS kind, std::vector<unsigned char>* buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  buffer->resize(size >= sizeof(T) ? size : sizeof(T));
  const bool read = GetTokenInformation(token, kind, buffer->data(),
                                        static_cast<DWORD>(buffer->size()), &size) != FALSE;
  CloseHandle(token);
  return read;
}

// Whether `owner` is the owner of a folder this process made: the
// administrators (whom the folder names as its owner) or SYSTEM. Only where
// this process's token does not make the administrators the owner of what it
// creates (no UAC: every program of the account is an administrator anyway)
// does the account itself count too.
bool OwnerOfOurs(PSID owner) {
  if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
      IsWellKnownSid(owner, WinLocalSystemSid)) {
    return true;
  }
  std::vector<unsigned char> token_owner, token_user;
  if (!TokenPart<TOKEN_OWNER>(TokenOwner, &token_owner) ||
      !TokenPart<TOKEN_USER>(TokenUser, &token_user)) {
    return false;
  }
  const PSID default_owner = reinterpret_cast<TOKEN_OWNER*>(token_owner.data())->Owner;
  return !IsWellKnownSid(default_owner, WinBuiltinAdministratorsSid) &&
         EqualSid(reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid, owner);
}

// Owned as our folders are, and open to no one but SYSTEM, the administrators
// and that owner: no folder a limited user made or can write into.
bool MadeByUs(HANDLE folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR security = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &security) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = owner != nullptr && dacl != nullptr && OwnerOfOurs(owner);
  for (DWORD i = 0; ours && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ours = GetAce(dacl, i, &ace);
    if (!ours) break;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    ours = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (!ours) break;
    const PSID who = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    ours = IsWellKnownSid(who, WinLocalSystemSid) ||
           IsWellKnownSid(who, WinBuiltinAdministratorsSid) || EqualSid(who, owner);
  }
  LocalFree(security);
  return ours;
}

// Deletes the plain files in `folder` through handles opened relative to it,
// then the folder itself, which goes only when that left it empty.
bool RemoveWithFiles(HANDLE folder) {
  for (const FolderEntry& entry : ListFolder(folder)) {
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const NtOpenResult file = NtOpen(folder, entry.name, DELETE | FILE_WRITE_ATTRIBUTES, 0,
                                     FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!file.valid()) continue;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // a read-only file too
    SetFileInformationByHandle(file.handle, FileBasicInfo, &basic, sizeof(basic));
    MarkForDeletion(file.handle);
    CloseHandle(file.handle);
  }
  return MarkForDeletion(folder);
}

}  // namespace

PrivateDir PrivateDir::Create(const std::wstring& parent, const std::wstring& prefix) {
  unsigned long random[2] = {};
  if (!RtlGenRandom(random, sizeof(random))) return PrivateDir();
  const std::wstring name = prefix + FormatW(L"-%08lx%08lx", random[0], random[1]);
  const OwnedHandle parent_folder(OpenFolderHandle(parent));
  if (!parent_folder.valid()) return PrivateDir();
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecurity, SDDL_REVISION_1, &security,
                                                            nullptr)) {
    return PrivateDir();
  }
  // Made and opened in one step relative to the parent's handle, so the handle
  // is the folder made here and nothing that took its name in between. Fails
  // when anything at all stands at the name already. No delete sharing: while
  // it is held, it cannot be renamed or removed.
  const NtOpenResult made =
      NtOpen(parent_folder.get(), name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | DELETE,
             FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE, FILE_DIRECTORY_FILE, security);
  LocalFree(security);
  if (!made.valid()) return PrivateDir();
  std::wstring path = parent;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return PrivateDir(made.handle, path + name + L"\\");
}

int PrivateDir::RemoveLeftovers(const std::wstring& parent, const std::wstring& prefix) {
  const OwnedHandle parent_folder(OpenFolderHandle(parent));
  if (!parent_folder.valid()) return 0;
  int removed = 0;
  for (const FolderEntry& entry : ListFolder(parent_folder.get())) {
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || !IsLeftoverName(entry.name, prefix)) {
      continue;
    }
    // No sharing at all: a folder that a running installer (or anyone) holds
    // cannot be opened, and none can open it while this looks.
    const NtOpenResult opened =
        NtOpen(parent_folder.get(), entry.name, DELETE | READ_CONTROL | FILE_LIST_DIRECTORY, 0,
               FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!opened.valid()) continue;
    const OwnedHandle folder(opened.handle);
    if (!IsLink(folder.get()) && MadeByUs(folder.get()) && RemoveWithFiles(folder.get())) {
      ++removed;
    }
  }
  return removed;
}

PrivateDir::~PrivateDir() { Remove(); }

void PrivateDir::Remove() {
  if (!valid()) return;
  MarkForDeletion(handle_);
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace sys
