// GDI+ needs the COM declarations that WIN32_LEAN_AND_MEAN leaves out.
#pragma once

#include <objidl.h>
#include <windows.h>
// clang-format off
#include <gdiplus.h>
// clang-format on
