#include "handle_delete.h"

namespace sys {

bool MarkForDeletion(HANDLE handle) {
  using SetFileInformationByHandleFn =
      BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  // Vista and later; looked up at run time so that the program still starts on XP.
  static const auto set_information = reinterpret_cast<SetFileInformationByHandleFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                             "SetFileInformationByHandle")));
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return set_information != nullptr &&
         set_information(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

}  // namespace sys
