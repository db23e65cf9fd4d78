/*
 * Finds the user's and the system's folders, takes paths apart and creates folder trees. The
 * desktop and programs folders come from the user's registry key first and from the known-folder
 * call only when that gives nothing. The module functions start from the address of a function in
 * this code, so they describe the EXE or DLL it is linked into. A failed folder lookup gives an
 * empty string, which callers have to check before adding a name to it.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "reg_key.h"
#include "folders.h"
#include "text.h"

namespace sys {
namespace {

constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring KnownFolderPath(const GUID& folder_id, DWORD flags) {
  std::wstring path;
  PWSTR found = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(folder_id, flags, nullptr, &found)) && found) path = found;
  // The shell allocates the string, and the caller has to free it with CoTaskMemFree.
  if (found) CoTaskMemFree(found);
  return path;
}

std::wstring ShellFolder(const char* value_name, const GUID& fallback) {
  std::string narrow;
  DWORD type = 0;
  RegKey(HKEY_CURRENT_USER).ReadString(kShellFoldersKey, value_name, narrow, type);
  if (narrow.empty()) return GetKnownFolder(fallback);
  return AnsiToWide(narrow);
}

// A forward slash counts only in a path that has no backslash.
size_t LastSeparator(const std::wstring& path) {
  const size_t backslash = path.rfind(L'\\');
  return backslash != std::wstring::npos ? backslash : path.rfind(L'/');
}

std::wstring OwnModulePath() {
  MEMORY_BASIC_INFORMATION info = {};
  // For an address inside a loaded module, the allocation base is the module's handle.
  if (!VirtualQuery(reinterpret_cast<void*>(&OwnModulePath), &info, sizeof(info))) return {};
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(info.AllocationBase), path, MAX_PATH);
  return std::wstring(path, n);
}

}  // namespace

std::wstring GetTempDir() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, buffer);
  // For a buffer that is too small GetTempPathW returns the size it needs, so a result of MAX_PATH
  // or more means that nothing usable was written.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring GetKnownFolder(const GUID& folder_id) { return KnownFolderPath(folder_id, 0); }

std::wstring GetDesktopDir() { return ShellFolder("Desktop", FOLDERID_Desktop); }

// The fallback is the start menu itself, not its Programs subfolder.
std::wstring GetProgramsDir() { return ShellFolder("Programs", FOLDERID_StartMenu); }

std::wstring GetLocalAppDataDir() {
  std::wstring path = KnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

std::wstring DirOfPath(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

std::wstring NameOfPath(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring GetModuleDir() { return DirOfPath(OwnModulePath()); }

std::wstring GetModuleName() { return NameOfPath(OwnModulePath()); }

// Reads the size from the directory entry without opening the file; -1 means nothing was found,
// which sets it apart from an empty file.
int64_t QueryFileSize(const std::wstring& path) {
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The failure value has all bits set, so the directory bit alone would make a missing path look
  // like a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirTree(const std::wstring& path) {
  // Most folders asked for exist already: one attribute query for them.
  if (IsFolder(path)) return true;
  // Either separator; a relative path with no existing parent ends here.
  const size_t last_separator = path.find_last_of(L"\\/");
  if (last_separator == std::wstring::npos) return false;
  // Parents first: if only C:\a exists, C:\a\b\c goes down to C:\a, then creates b and c on the
  // way back.
  if (!CreateDirTree(path.substr(0, last_separator))) return false;
  // The folder may exist by now, created by another process or, for a path ending in a separator,
  // by the call above. That counts as success.
  if (!CreateDirectoryW(path.c_str(), nullptr)) return IsFolder(path);
  // As the shell's own folder creation does, so that open views show the folder.
  SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW, path.c_str(), nullptr);
  return true;
}

// Does not report a failure, so the caller learns of it when creating the file. A bare file name
// has no parent and nothing is done.
void CreateParentDirs(const std::wstring& file_path) {
  const size_t last_separator = file_path.find_last_of(L"\\/");
  if (last_separator != std::wstring::npos) CreateDirTree(file_path.substr(0, last_separator));
}

}  // namespace sys
