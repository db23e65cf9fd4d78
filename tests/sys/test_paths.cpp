/*
 * Makes scratch folders under the temp directory, emptied of earlier runs' leftovers.
 */
#include "test_paths.h"

#include "folders.h"

std::wstring ScratchDir(const std::wstring& name) {
  const std::wstring dir = sys::GetTempDir() + L"vx_sys_test\\" + name + L"\\";
  test_files::DeleteTree(dir);
  sys::CreateDirTree(dir);
  return dir;
}
