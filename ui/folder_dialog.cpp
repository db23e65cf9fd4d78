/*
 * Shows the shell's folder picker and turns the item list it returns into a path, giving an empty
 * string when either step yields nothing.
 */
#include "ui/folder_dialog.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "sys/com_scope.h"

namespace {

struct ItemIdListDeleter {
  void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};

}  // namespace

std::wstring PickFolder(HWND owner, const wchar_t* title) {
  // Declared before the item list, so it is destroyed after the list is freed.
  const sys::ComScope com;
  wchar_t display_name[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = display_name;
  info.lpszTitle = title;
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  std::unique_ptr<ITEMIDLIST, ItemIdListDeleter> item(SHBrowseForFolderW(&info));
  if (!item) return std::wstring();
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(item.get(), path)) return std::wstring();
  return path;
}
