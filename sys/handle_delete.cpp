#include "handle_delete.h"

namespace sys {
namespace {

// FileDispositionInfoEx and its flags, newer than the headers' Windows target.
constexpr int kFileDispositionInfoEx = 21;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

}  // namespace

bool MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof(disposition)) != FALSE;
}

bool MarkForDeletionKeepingAttributes(HANDLE handle) {
  DWORD flags = kDispositionDelete | kDispositionIgnoreReadOnly;
  return SetFileInformationByHandle(handle,
                                    static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileDispositionInfoEx),
                                    &flags, sizeof(flags)) != FALSE;
}

bool HasOtherNames(HANDLE handle) {
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard))) {
    return true;
  }
  // A folder's count is no hard link (Wine counts its subfolders there).
  return !standard.Directory && standard.NumberOfLinks > 1;
}

}  // namespace sys
