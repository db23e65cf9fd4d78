// Rules for the install folder: where it starts and how a chosen parent
// becomes the install folder.
#pragma once

#include <string>

// Default parent folder: the roaming application-data folder, made from the
// local one by replacing its last "Local" with "Roaming". A path without
// "Local" is used as it is: it is still a per-user folder the user can write.
std::wstring DefaultInstallParent(const std::wstring& local_app_data_dir);

// `parent` + `install_name` + "\". A parent that already ends with a
// backslash (a drive root such as "D:\") gets no second one.
std::wstring AppendInstallName(const std::wstring& parent, const std::wstring& install_name);

// The custom page's space line: needed and free space. `free_space` empty
// means the free space could not be read; the line then says so.
std::wstring FormatSpaceMessage(const std::wstring& required, const std::wstring& free_space);
