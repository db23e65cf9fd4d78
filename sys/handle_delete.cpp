/*
 * Sets the delete disposition through the open handle; without DELETE access the system refuses
 * and the result is false.
 */
#include "handle_delete.h"

namespace sys {

bool MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof(disposition)) != FALSE;
}

}  // namespace sys
