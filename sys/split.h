// Splitting texts, and the fields of the installer's own file name.
#pragma once

#include <string>
#include <vector>

namespace sys {

std::vector<std::wstring> SplitList(const std::wstring& text, const std::wstring& separators);
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);
// Field `index` (1 = pos, 2 = bdvid) of a lower-cased, "_"-separated file
// name without extension, or "empty".
std::string GetNameField(const std::string& file_name, int index);

}  // namespace sys
