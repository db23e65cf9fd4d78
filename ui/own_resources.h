// The resources built into the installer executable that the wizard shows: the
// licence text and the program icon.
#pragma once

#include <string>

#include "ui/icon_handle.h"

// The licence text (UTF-8 in the resource), or empty when it cannot be read.
std::wstring LoadLicenceText();

// The program icon at the system's size for large (ICON_BIG) or small icons;
// null when it cannot be loaded.
IconHandle LoadAppIcon(bool large);
