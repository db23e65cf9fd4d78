/*
 * Cuts the bytes into lines, converts each from UTF-8 and stores it as an id and its text; a later
 * line with the same id replaces the earlier one.
 */
#include "toolkit/skin/language_file.h"

#include "toolkit/core/utf8.h"

namespace ui {

namespace {

// Covers the carriage return (13), so CRLF files need no other handling.
bool IsTrimmed(wchar_t c) { return c == 32 || c <= 29; }

}  // namespace

void ApplyLanguageLine(const std::wstring& line, std::map<std::wstring, std::wstring>* table) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsTrimmed(line[begin])) ++begin;
  while (end > begin && IsTrimmed(line[end - 1])) --end;
  if (begin == end) return;
  std::vector<std::wstring> pieces;
  size_t i = begin;
  while (i < end) {
    while (i < end && line[i] == L'=') ++i;
    const size_t start = i;
    while (i < end && line[i] != L'=') ++i;
    if (i > start) pieces.push_back(line.substr(start, i - start));
  }
  // "a==b" gives two pieces and is kept; "a=b=c" gives three and "a=" one, so both are ignored.
  if (pieces.size() != 2) return;
  if (pieces[0].find(L';') != std::wstring::npos) return;
  (*table)[pieces[0]] = pieces[1];
}

std::map<std::wstring, std::wstring> ParseLanguageBytes(const std::vector<uint8_t>& bytes) {
  std::map<std::wstring, std::wstring> table;
  std::vector<char> text(bytes.begin(), bytes.end());
  // Ends a last line that has no line feed of its own.
  text.push_back('\n');
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\0') {
      ApplyLanguageLine(Utf8ToWide(text.data() + start, i - start), &table);
      start = i + 1;
    }
  }
  return table;
}

}  // namespace ui
