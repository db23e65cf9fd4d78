/*
 * Reads the licence text and icon from the running executable's own module; a failed lookup comes
 * back as an empty string or null handle.
 */
#include "ui/own_resources.h"

#include <windows.h>

#include "profile/resource_ids.h"
#include "sys/text.h"

std::wstring LoadLicenceText() {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VX_RES_LICENCE_TXT), L"TXT");
  if (!info) return std::wstring();
  HGLOBAL data = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  // The locked bytes belong to the module and are not freed. They need not end in a zero, so the
  // length must come from SizeofResource.
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes || size == 0) return std::wstring();
  return sys::Utf8ToWide(std::string(bytes, size));
}

IconHandle LoadAppIcon(bool large) {
  const int cx = GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON);
  const int cy = GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON);
  return IconHandle(static_cast<HICON>(::LoadImageW(GetModuleHandleW(nullptr),
                                                    MAKEINTRESOURCEW(VX_RES_APP_ICON), IMAGE_ICON,
                                                    cx, cy, LR_DEFAULTCOLOR)));
}
