// Where the entries of hostile.zip must land, relative to the install folder
// (packages.py makes the package; keep both lists in step).
#pragma once

#include <algorithm>
#include <vector>

inline const std::vector<const wchar_t*> kHostileLandings = {
    L"evil1.txt",         L"evil2.txt",  L"evil3.txt", L"evil4.txt",
    L"evil5.txt",         L"evil6.txt",  L"evil7.txt", L"server\\share\\evil8.txt",
    L"inside\\evil9.txt", L"evil10.txt", L"evil11.txt"};

// Entries of hostile.zip whose safe name is empty ("..", "/", "C:", ".\").
inline constexpr int kHostileNothingToWrite = 4;
