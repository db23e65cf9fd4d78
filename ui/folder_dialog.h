// The shell's folder dialog, for the custom page's install folder.
#pragma once

#include <windows.h>

#include <string>

// Asks for a folder (modal to `owner`); empty when the user cancels or picks
// something that is not a folder on disk.
std::wstring PickFolder(HWND owner, const wchar_t* title);
