/*
 * Cuts texts at separators and picks numbered fields out of a file name. GetNameField lower-cases
 * the name, lets SplitString cut it at "_" and indexes the pieces, so the way SplitString treats
 * empty pieces decides which fields exist.
 */
#include <windows.h>

#include "split.h"

namespace sys {

// Every character of the separators cuts by itself, and empty pieces are dropped: "a,;b" with ",;"
// gives "a" and "b".
std::vector<std::wstring> SplitList(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(separators, start);
    const size_t stop = end == std::wstring::npos ? text.size() : end;
    if (stop > start) pieces.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return pieces;
}

// The separator counts as a whole. Empty pieces stay except one at the end: "a__b_" with "_" gives
// "a", "" and "b".
std::vector<std::string> SplitString(const std::string& text, const std::string& separator) {
  if (separator.empty() || text.find(separator) == std::string::npos) return {text};
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::string GetNameField(const std::string& file_name, int index) {
  // Only single-byte A-Z: the trail byte of a code page 936 character may
  // fall in that range and must stay as it is.
  std::string lower = file_name;
  for (size_t i = 0; i < lower.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    if (IsDBCSLeadByteEx(936, c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      lower[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  const std::vector<std::string> pieces = SplitString(lower, "_");
  if (index < 0 || static_cast<size_t>(index) >= pieces.size()) return "empty";
  return pieces[static_cast<size_t>(index)];
}

}  // namespace sys
