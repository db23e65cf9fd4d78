// Scratch folders for the sys tests; the file helpers are shared.
#pragma once

#include <string>

#include "test_files.h"

using test_files::EnvPath;
using test_files::ReadFileBytes;
using test_files::WaitForFile;

// A fresh, empty scratch folder (ends with a backslash) for one test.
std::wstring ScratchDir(const std::wstring& name);
