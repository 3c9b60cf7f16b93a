// The package checker's INI reader on any file: it never fails, and what it
// answers is consistent with the file as the profile calls read it: lines in
// order, names and values trimmed and on one line, the first section and the
// first key of a name found, and the profile string of a key is its first
// value with one pair of surrounding quotes dropped. A UTF-8 or UTF-16 file
// decodes without faults whatever its bytes.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "model/windows_model.h"
#include "packcheck/ini_file.h"
#include "packcheck/text_encoding.h"
#include "platform/profile_lines.h"

namespace {

using packcheck::IniEntry;
using packcheck::IniFile;
using packcheck::IniSection;

bool IsTrimmed(std::string_view text) {
  const std::string_view blanks(" \t\r\n");
  return text.empty() || (blanks.find(text.front()) == std::string_view::npos &&
                          blanks.find(text.back()) == std::string_view::npos);
}

// A CR alone ends a line too.
bool OneLine(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

std::string WithoutQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

void CheckEntries(const IniFile& ini, const IniSection& section, std::size_t index) {
  int lastLine = section.line;
  for (const IniEntry& entry : section.entries) {
    FUZZ_CHECK(entry.line > lastLine);
    lastLine = entry.line;
    FUZZ_CHECK(IsTrimmed(entry.key) && OneLine(entry.key));
    FUZZ_CHECK(IsTrimmed(entry.text) && OneLine(entry.text));
    if (entry.value) {
      FUZZ_CHECK(IsTrimmed(*entry.value) && OneLine(*entry.value));
    }
    const IniEntry* first = IniFile::FindKey(section, entry.key);
    FUZZ_CHECK(first != nullptr && first->line <= entry.line);
    FUZZ_CHECK(packcheck::SameName(first->key, entry.key));

    // Only the first section of a name is ever read.
    if (index == 0 && section.line == 0)
      continue;
    const std::string_view name = platform::TrimProfileBlanks(section.name);
    if (ini.FindSection(name) != &section)
      continue;
    const std::optional<std::string> profile = ini.ProfileString(name, entry.key);
    FUZZ_CHECK(profile.has_value() == first->value.has_value());
    if (profile) {
      const std::string value = WithoutQuotes(*first->value);
      FUZZ_CHECK(*profile == value.substr(0, value.find('\0')));
    }
  }
}

}  // namespace

// The checker's reader and the model's profile call give the same value for
// every key the checker sees (both hold to Windows through the contract suite
// and the cross-check).
void CheckAgainstTheModel(const IniFile& ini, std::string_view bytes) {
  model::WindowsModel os;
  os.AddFile("C:\\a.ini", std::string(bytes));
  const std::string fallback = "\x01";
  for (const IniSection& section : ini.sections()) {
    const std::string_view name = platform::TrimProfileBlanks(section.name);
    if (section.line == 0 || ini.FindSection(name) != &section)
      continue;
    for (const IniEntry& entry : section.entries) {
      if (!entry.value || IniFile::FindKey(section, entry.key) != &entry)
        continue;
      const std::optional<std::string> checker = ini.ProfileString(name, entry.key);
      const std::string windows =
          os.GetPrivateProfileStringA(std::string(name), entry.key, fallback, 4096, "C:\\a.ini");
      FUZZ_CHECK(windows == checker.value_or(fallback));
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const IniFile ini = IniFile::Parse(bytes);
  if (ini.encoding() == packcheck::FileEncoding::kAnsi)
    CheckAgainstTheModel(ini, bytes);
  FUZZ_CHECK(ini.encoding() == packcheck::DetectEncoding(bytes));

  int lastLine = -1;
  const auto& sections = ini.sections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const IniSection& section = sections[i];
    FUZZ_CHECK(section.line > lastLine);
    lastLine = section.entries.empty() ? section.line : section.entries.back().line;
    FUZZ_CHECK(OneLine(section.name));
    const IniSection* first = ini.FindSection(platform::TrimProfileBlanks(section.name));
    if (section.line != 0) {
      FUZZ_CHECK(first != nullptr && first->line <= section.line);
      // Blanks inside the brackets are no part of the name.
      FUZZ_CHECK(packcheck::SameName(platform::TrimProfileBlanks(first->name),
                                     platform::TrimProfileBlanks(section.name)));
    }
    CheckEntries(ini, section, i);
  }
  return 0;
}
