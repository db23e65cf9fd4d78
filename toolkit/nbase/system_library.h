// DLLs of Windows from the system folder only, never from the folder the
// program was started from (often a downloads folder, where anything may lie
// beside it).
#pragma once

#include <windows.h>

#include <string>

namespace nbase {

// Restricts this process's DLL search to the system folder. A system without
// SetDefaultDllDirectories (Windows 7 without KB2533623) keeps the
// program's folder first whatever it is told, so there every DLL loaded through
// LoadSystemLibrary or a delay-loaded import is named by its full path in the
// system folder from then on. Returns false in that case.
bool RestrictDllSearchToSystemFolder();

// What such a system gets, on any system (tests).
void LoadDllsByFullSystemPath();

// "<system folder>\NAME".
std::wstring SystemLibraryPath(const wchar_t* name);

// Loads the system folder's NAME; nullptr when it cannot.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace nbase
