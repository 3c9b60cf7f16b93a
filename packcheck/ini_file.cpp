#include "packcheck/ini_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "text/mbcs_text.h"

namespace packcheck {
namespace {

// White space of the profile parser: the C white space and Ctrl-Z.
bool IsProfileSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}

}  // namespace

std::string_view TrimProfileSpace(std::string_view text) {
  while (!text.empty() && IsProfileSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsProfileSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (common::mbcs::FoldAscii(a[i]) != common::mbcs::FoldAscii(b[i]))
      return false;
  }
  return true;
}

std::string DropSurroundingQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(bytes);
}

namespace {

// Where the line that starts at `begin` ends: at LF or CR, stepping over
// double-byte characters whole where the text is read in code page 932.
std::size_t LineEnd(const std::string& text, std::size_t begin, bool doubleBytes) {
  if (!doubleBytes) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    return end == std::string::npos ? text.size() : end;
  }
  const common::CodePage cp = common::CodePage::ShiftJis();
  std::size_t pos = begin;
  while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
    pos += cp.CharLength(text, pos);
  return std::min(pos, text.size());
}

}  // namespace

std::vector<int> IniFile::LinesEndingInALeadByte(std::uint32_t ansiCodePage) const {
  std::vector<int> lines;
  if (encoding_ != FileEncoding::kAnsi || ansiCodePage != 932)
    return lines;
  const std::string text = bytes_;
  int number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = LineEnd(text, begin, false);
    ++number;
    if (LineEnd(text, begin, true) > end)
      lines.push_back(number);
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

IniFile IniFile::Parse(std::string_view bytes, std::uint32_t ansiCodePage) {
  IniFile file;
  file.bytes_ = std::string(bytes);
  file.encoding_ = DetectEncoding(bytes);
  const bool doubleBytes = file.encoding_ == FileEncoding::kAnsi && ansiCodePage == 932;
  const std::string text = TextOfFile(bytes, file.encoding_);
  file.ansiLooksLikeUtf8_ = file.encoding_ == FileEncoding::kAnsi && IsNonAsciiUtf8(text);

  std::size_t begin = 0;
  int number = 0;
  while (begin < text.size()) {
    // A line ends at LF, CR LF or a CR alone, as the profile calls read it.
    const std::size_t end = LineEnd(text, begin, doubleBytes);
    ++number;
    const std::string_view line =
        TrimProfileSpace(std::string_view(text).substr(begin, end - begin));
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty() || line.front() == ';')
      continue;
    if (file.firstContentLine_ == 0)
      file.firstContentLine_ = number;

    // A header is the text between '[' and the last ']' of the line, untrimmed.
    const std::size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      file.sections_.push_back({number, std::string(line.substr(1, close - 1)), {}});
      continue;
    }
    if (file.sections_.empty())
      file.sections_.push_back({0, std::string(), {}});

    IniEntry entry;
    entry.line = number;
    entry.text = std::string(line);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      entry.key = std::string(line);
    } else {
      entry.key = std::string(TrimProfileSpace(line.substr(0, equals)));
      entry.value = std::string(TrimProfileSpace(line.substr(equals + 1)));
    }
    file.sections_.back().entries.push_back(std::move(entry));
  }
  return file;
}

const IniSection* IniFile::FindSection(std::string_view name) const {
  for (const IniSection& section : sections_) {
    // Blanks inside the brackets are no part of the name.
    if (section.line != 0 && SameName(TrimProfileSpace(section.name), name))
      return &section;
  }
  return nullptr;
}

const IniEntry* IniFile::FindKey(const IniSection& section, std::string_view key) {
  for (const IniEntry& entry : section.entries) {
    if (SameName(entry.key, key))
      return &entry;
  }
  return nullptr;
}

std::optional<std::string> IniFile::ProfileString(std::string_view section,
                                                  std::string_view key) const {
  const IniSection* found = FindSection(section);
  if (!found)
    return std::nullopt;
  const IniEntry* entry = FindKey(*found, key);
  if (!entry || !entry->value)
    return std::nullopt;
  // The caller's text ends at the first NUL.
  const std::string value = DropSurroundingQuotes(*entry->value);
  return value.substr(0, value.find('\0'));
}

}  // namespace packcheck
