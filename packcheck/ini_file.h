// A profile (INI) file read the way GetPrivateProfileStringA reads it: its
// lines as platform/profile_lines.h scans them for the model's profile call
// too; kept here are what the checker adds, the sections with their entries
// and line numbers, the file's encoding, and the lookups.
//
// Sections and keys are found without regard to case; the first section and
// the first key of a name win.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packcheck/text_encoding.h"

namespace packcheck {

struct IniEntry {
  int line = 0;
  std::string key;                   // as written, trimmed
  std::optional<std::string> value;  // trimmed; nothing for a line without '='
  std::string text;                  // the whole line, trimmed
};

struct IniSection {
  int line = 0;      // 0 for the keys before the first section header
  std::string name;  // as written between the brackets, blanks included
  std::vector<IniEntry> entries;
};

class IniFile {
 public:
  // Nothing when the file cannot be read.
  static std::optional<IniFile> Load(const std::filesystem::path& path);
  // `ansiCodePage` 932: an ANSI file is read as that code page reads it, a
  // lead byte taking the byte after it as its second, a line end too.
  static IniFile Parse(std::string_view bytes, std::uint32_t ansiCodePage = 0);

  // The same file read under that ANSI code page.
  IniFile ReadUnder(std::uint32_t ansiCodePage) const { return Parse(bytes_, ansiCodePage); }
  // Where a line end follows a lead byte of that code page: the lines whose
  // end is taken into a character, by number.
  std::vector<int> LinesEndingInALeadByte(std::uint32_t ansiCodePage) const;

  FileEncoding encoding() const { return encoding_; }
  // Whether the texts are UTF-8 (files with a byte-order mark); otherwise
  // they are the file's bytes in an ANSI code page.
  bool textIsUtf8() const { return encoding_ != FileEncoding::kAnsi; }
  // Whether an ANSI file's bytes are UTF-8 beyond ASCII.
  bool ansiLooksLikeUtf8() const { return ansiLooksLikeUtf8_; }
  // The line of the first non-blank, non-comment line; 0 when there is none.
  int firstContentLine() const { return firstContentLine_; }

  // In file order; the first may be the nameless one before any header.
  const std::vector<IniSection>& sections() const { return sections_; }

  // The first section of that name, as the profile calls find it.
  const IniSection* FindSection(std::string_view name) const;
  // The first key of that name in the section.
  static const IniEntry* FindKey(const IniSection& section, std::string_view key);

  // What GetPrivateProfileStringA gives for section and key (before the
  // buffer cuts it): the value with surrounding quotes dropped, or nothing
  // when the default is returned.
  std::optional<std::string> ProfileString(std::string_view section, std::string_view key) const;

 private:
  std::string bytes_;
  FileEncoding encoding_ = FileEncoding::kAnsi;
  bool ansiLooksLikeUtf8_ = false;
  int firstContentLine_ = 0;
  std::vector<IniSection> sections_;
};

// Name comparison of the profile calls (ASCII letters without regard to case).
bool SameName(std::string_view a, std::string_view b);

}  // namespace packcheck
