// The model's read of profile (INI) files.

#include "model/windows_model.h"

#include <algorithm>

#include "model/model_detail.h"
#include "platform/profile_lines.h"
#include "platform/win_constants.h"
#include "text/code_page.h"

namespace model {
namespace {

// A profile file's text as the profile calls read it: in Unicode (a UTF-8
// or UTF-16 file by its byte-order mark, any other in the ANSI code page),
// then back in the ANSI code page. Under code page 932 a lead byte takes
// whatever byte follows it, a line end too, as its second byte. `inexact`,
// where given, marks the bytes of each character the code page cannot hold.
std::string ProfileText(std::uint32_t codePage, const std::string& content,
                        std::vector<bool>* inexact = nullptr) {
  std::string utf8;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    utf8 = content.substr(3);
  } else if (content.compare(0, 2, "\xFF\xFE") == 0) {
    for (std::size_t pos = 2; pos + 1 < content.size(); pos += 2) {
      char32_t unit = static_cast<unsigned char>(content[pos]) |
                      static_cast<unsigned char>(content[pos + 1]) << 8;
      if (unit >= 0xD800 && unit < 0xDC00 && pos + 3 < content.size()) {
        const char32_t low = static_cast<unsigned char>(content[pos + 2]) |
                             static_cast<unsigned char>(content[pos + 3]) << 8;
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          pos += 2;
        }
      }
      text::AppendUtf8Char(utf8, unit);
    }
  } else if (text::KnowsCodePageTables(codePage)) {
    utf8 = text::AnsiToUtf8Text(codePage, content);
  } else {
    return content;
  }
  if (inexact == nullptr)
    return text::Utf8ToAnsiText(codePage, utf8).bytes;
  std::string text;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::string character;
    text::AppendUtf8Char(character, text::NextUtf8Char(utf8, pos));
    const text::AnsiConversion ansi = text::Utf8ToAnsiText(codePage, character);
    text += ansi.bytes;
    inexact->resize(text.size(), !ansi.exact);
  }
  return text;
}

}  // namespace

std::string WindowsModel::MakeGetPrivateProfileStringA(const std::string& section,
                                                       const std::string& key,
                                                       const std::string& defaultValue,
                                                       std::uint32_t bufferSize,
                                                       const std::string& path) {
  const bool failed = Enter(Op::kGetPrivateProfileStringA).has_value();
  return *ReadProfile(section, key, defaultValue, bufferSize, path, false, failed);
}

platform::ErrorOr<std::string> WindowsModel::MakeGetPrivateProfileStringNoBestFit(
    const std::string& section, const std::string& key, const std::string& defaultValue,
    std::uint32_t bufferSize, const std::string& path) {
  if (const auto error = Enter(Op::kGetPrivateProfileStringNoBestFit))
    return *error;
  std::optional<std::string> value =
      ReadProfile(section, key, defaultValue, bufferSize, path, true, false);
  if (!value)
    return platform::WinError{win::kErrorNoUnicodeTranslation};
  return *value;
}

std::optional<std::string> WindowsModel::ReadProfile(
    const std::string& section, const std::string& key, const std::string& defaultValue,
    std::uint32_t bufferSize, const std::string& path, bool exact, bool failed) {
  // Only whole characters: a double-byte character that does not fit is
  // left out.
  const auto cut = [this, bufferSize](const std::string& text) {
    return WholeCharsWithin(locale.codePage, text, platform::ProfileBytesKept(bufferSize));
  };
  // Windows drops trailing blanks of the default.
  std::string fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == ' ')
    fallback.pop_back();

  const FileEntry* entry = FindEntry(path);
  // No path of MAX_PATH characters or more is opened.
  if (failed || entry == nullptr || entry->folder || path.size() >= win::kMaxPath) {
    return cut(fallback);
  }
  const CodePage& cp = locale.codePage;
  const std::string wantedSection = FoldCase(cp, section);
  const std::string wantedKey = FoldCase(cp, key);
  bool inSection = false;
  bool sectionSeen = false;
  std::vector<bool> inexact;
  const std::string text = ProfileText(cp.id(), entry->content, exact ? &inexact : nullptr);
  for (const platform::ProfileLine& line : platform::ScanProfileLines(text)) {
    if (line.kind == platform::ProfileLine::Kind::kHeader) {
      // Only the first section of a name is read, as Wine reads them.
      inSection =
          !sectionSeen && FoldCase(cp, platform::TrimProfileBlanks(line.name)) == wantedSection;
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection || !line.value || FoldCase(cp, line.name) != wantedKey)
      continue;
    // What the call copies out, as a view into the text: where a character
    // of it did not convert exactly, the exact read refuses the value.
    std::string_view value = platform::DropProfileQuotes(*line.value);
    value = value.substr(0, value.find('\0'));
    const auto offset = static_cast<std::size_t>(value.data() - text.data());
    const auto at = [&inexact](std::size_t pos) {
      return inexact.begin() + static_cast<std::ptrdiff_t>(std::min(pos, inexact.size()));
    };
    if (std::find(at(offset), at(offset + value.size()), true) != at(offset + value.size()))
      return std::nullopt;
    return cut(std::string(value));
  }
  return cut(fallback);
}

}  // namespace model
