// The language string file: id=text lines.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ui {

// Applies one line (already a wide text) to `table` by the line rules.
void ApplyLanguageLine(const std::wstring& line, std::map<std::wstring, std::wstring>* table);

// A file read whole from the package: cut at line feeds and NUL bytes.
std::map<std::wstring, std::wstring> ParseLanguageBytes(const std::vector<uint8_t>& bytes);

}  // namespace ui
