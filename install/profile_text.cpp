/*
 * Edits INI text held in memory. SetProfileValues picks the character type from the first two
 * bytes, splits the text into lines with SplitLines, lets SetValue change or insert one line per
 * value, and puts the lines together again with Joined. The helpers are templates so that ANSI and
 * UTF-16 files follow the same rules. The values work on one shared list of lines, so a later
 * value finds the sections and keys that earlier ones added.
 */
#include "profile_text.h"

#include <windows.h>

#include <cstring>

namespace install {
namespace {

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Only A to Z change, whatever the locale; for ANSI text this leaves bytes above 0x7F as they are.
template <typename Char>
Char AsciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
bool SameName(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

template <typename Char>
std::basic_string<Char> Trimmed(const std::basic_string<Char>& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One line of the file: its text and its line end ("\r\n", "\n" or none at
// the very end), kept apart so that lines left alone keep their bytes.
template <typename Char>
struct Line {
  std::basic_string<Char> text;
  std::basic_string<Char> end;
};

template <typename Char>
std::basic_string<Char> Crlf() {
  return {static_cast<Char>('\r'), static_cast<Char>('\n')};
}

// Cuts after each "\n" and moves a "\r" directly before it into the line end. "a\r\nb" gives {"a",
// "\r\n"} and {"b", ""}. Text that ends in a newline yields no extra empty line, and empty text
// yields no lines, so Joined gives back exactly the same text.
template <typename Char>
std::vector<Line<Char>> SplitLines(const std::basic_string<Char>& text) {
  std::vector<Line<Char>> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find(static_cast<Char>('\n'), at);
    if (newline == std::basic_string<Char>::npos) {
      lines.push_back({text.substr(at), {}});
      break;
    }
    size_t text_end = newline;
    if (text_end > at && text[text_end - 1] == '\r') --text_end;
    lines.push_back(
        {text.substr(at, text_end - at), text.substr(text_end, newline + 1 - text_end)});
    at = newline + 1;
  }
  return lines;
}

// The section name of a "[name]" line; false for any other line.
template <typename Char>
bool SectionOf(const std::basic_string<Char>& text, std::basic_string<Char>* name) {
  const std::basic_string<Char> line = Trimmed(text);
  if (line.empty() || line[0] != '[') return false;
  // Without a closing bracket the name runs to the end of the line. With one, close - 1 is the
  // name's length: in "[ab]" close is 3, so two characters from index 1 are taken. Anything after
  // the bracket is ignored.
  const size_t close = line.find(static_cast<Char>(']'));
  *name = Trimmed(line.substr(1, close == std::basic_string<Char>::npos ? close : close - 1));
  return true;
}

// The key of a "key=value" line; false for a line without '='.
template <typename Char>
bool KeyOf(const std::basic_string<Char>& text, std::basic_string<Char>* key) {
  // The first '=' ends the key, so "a=b=c" has the key "a". A line such as ";a=1" yields ";a" and
  // therefore does not match the key "a".
  const size_t equals = text.find(static_cast<Char>('='));
  if (equals == std::basic_string<Char>::npos) return false;
  *key = Trimmed(text.substr(0, equals));
  return true;
}

// Sets one key in the first section whose name matches; later sections of the same name are not
// looked at. It ends in one of three ways: a new section at the end, a replaced line, or a line
// inserted into the section.
template <typename Char>
void SetValue(std::vector<Line<Char>>& lines, const std::basic_string<Char>& section,
              const std::basic_string<Char>& key, const std::basic_string<Char>& value) {
  const std::basic_string<Char> equals(1, static_cast<Char>('='));
  std::basic_string<Char> name;
  // lines.size() stands for "not found", as no line has that index.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (SectionOf(lines[i].text, &name) && SameName(name, section)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    // A last line without a line end would otherwise run together with the new header: "a=1" and
    // "[s]" would become "a=1[s]".
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = Crlf<Char>();
    std::basic_string<Char> open(1, static_cast<Char>('['));
    lines.push_back({open + section + static_cast<Char>(']'), Crlf<Char>()});
    lines.push_back({key + equals + value, Crlf<Char>()});
    return;
  }
  size_t last = header;  // the section's last line that is not blank
  // The next header ends the section, so a key of the same name further down is left alone. Here
  // name is only scratch space for SectionOf.
  for (size_t i = header + 1; i < lines.size() && !SectionOf(lines[i].text, &name); ++i) {
    std::basic_string<Char> found;
    if (KeyOf(lines[i].text, &found) && SameName(found, key)) {
      // Keeps the key's spelling from the file and the line's own end, but drops blanks around the
      // key and the old value: " Key = 1" set to 2 becomes "Key=2".
      lines[i].text = found + equals + value;
      return;
    }
    if (!Trimmed(lines[i].text).empty()) last = i;
  }
  if (lines[last].end.empty()) lines[last].end = Crlf<Char>();
  // Goes in before any blank lines that close the section, so the gap to the next header stays. In
  // an empty section last is still the header, and the key follows it directly.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1),
               Line<Char>{key + equals + value, Crlf<Char>()});
}

template <typename Char>
std::basic_string<Char> Joined(const std::vector<Line<Char>>& lines) {
  std::basic_string<Char> text;
  for (const Line<Char>& line : lines) text += line.text + line.end;
  return text;
}

// The system's code page, as the profile writer converts.
std::string Ansi(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted or
  // written; a failed measurement gives empty text.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
  }
  return out;
}

}  // namespace

std::string SetProfileValues(const std::string& file, const std::vector<ProfileValue>& values) {
  const bool utf16 = file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFF &&
                     static_cast<unsigned char>(file[1]) == 0xFE;
  if (!utf16) {
    std::vector<Line<char>> lines = SplitLines(file);
    for (const ProfileValue& v : values) {
      SetValue(lines, Ansi(v.section), Ansi(v.key), Ansi(v.value));
    }
    return Joined(lines);
  }
  // Leaves out the two-byte mark, so a 10-byte file gives (10 - 2) / 2 = 4 units. The mark is put
  // back unchanged when the result is built.
  std::wstring text((file.size() - 2) / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(&text[0], file.data() + 2, text.size() * sizeof(wchar_t));
  std::vector<Line<wchar_t>> lines = SplitLines(text);
  for (const ProfileValue& v : values) SetValue(lines, v.section, v.key, v.value);
  const std::wstring joined = Joined(lines);
  std::string out = file.substr(0, 2);
  out.append(reinterpret_cast<const char*>(joined.data()), joined.size() * sizeof(wchar_t));
  return out;
}

// Drops line breaks and tabs along with the other control characters: "a\r\nb" becomes "ab".
// SetValue writes its text as given, so a value that could hold a line break must pass through
// here before it is handed to SetProfileValues.
std::wstring ProfileSafeValue(const std::wstring& value) {
  std::wstring safe;
  for (wchar_t c : value) {
    if (c >= 0x20 && c != 0x7F) safe += c;
  }
  return safe;
}

}  // namespace install
