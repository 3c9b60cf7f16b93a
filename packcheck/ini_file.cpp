#include "packcheck/ini_file.h"

#include <fstream>
#include <iterator>

#include "platform/profile_lines.h"
#include "text/mbcs_text.h"

namespace packcheck {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (text::mbcs::FoldAscii(a[i]) != text::mbcs::FoldAscii(b[i]))
      return false;
  }
  return true;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  // Binary mode keeps the line ends as they are on disk; the lead byte check depends on them.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(bytes);
}

std::vector<int> IniFile::LinesEndingInALeadByte(std::uint32_t ansiCodePage) const {
  std::vector<int> lines;
  if (encoding_ != FileEncoding::kAnsi || ansiCodePage != 932)
    return lines;
  const std::string_view text = bytes_;
  int number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = platform::ProfileLineEnd(text, begin, text::CodePage::SingleByte());
    ++number;
    if (platform::ProfileLineEnd(text, begin, text::CodePage::ShiftJis()) > end)
      lines.push_back(number);
    begin = platform::NextProfileLine(text, end);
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

  const text::CodePage cp = doubleBytes ? text::CodePage::ShiftJis() : text::CodePage::SingleByte();
  for (const platform::ProfileLine& line : platform::ScanProfileLines(text, cp)) {
    if (file.firstContentLine_ == 0)
      file.firstContentLine_ = line.number;
    if (line.kind == platform::ProfileLine::Kind::kHeader) {
      file.sections_.push_back({line.number, std::string(line.name), {}});
      continue;
    }
    if (file.sections_.empty())
      file.sections_.push_back({0, std::string(), {}});
    IniEntry entry;
    entry.line = line.number;
    entry.text = std::string(line.text);
    entry.key = std::string(line.name);
    if (line.value)
      entry.value = std::string(*line.value);
    file.sections_.back().entries.push_back(std::move(entry));
  }
  return file;
}

const IniSection* IniFile::FindSection(std::string_view name) const {
  for (const IniSection& section : sections_) {
    // Blanks inside the brackets are no part of the name.
    if (section.line != 0 && SameName(platform::TrimProfileBlanks(section.name), name))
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
  return platform::ProfileValue(*entry->value);
}

}  // namespace packcheck
