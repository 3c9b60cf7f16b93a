/*
 * Checks a settings file against rules handed in as data, and reads single keys the way the
 * program would. CheckIniStructure runs the checks in turn: encoding, line ends under code page
 * 932, the kProductSection section, then the entries, where the first occurrence of a known key
 * goes on to the value checks. No state is kept between calls; what is found goes into the
 * caller's Findings. Sections and entries are told apart by address inside CheckedIni::ini, not by
 * name, so that object must stay unchanged while pointers into it are in use.
 */
#include "packcheck/ini_rules.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "text/mbcs_text.h"

#include "packcheck/code_page_repertoire.h"
#include "packcheck/near_names.h"
#include "packcheck/text_encoding.h"
#include "platform/profile_lines.h"

namespace packcheck {
namespace {

// Gives a pointer into rules.keys, valid only as long as `rules` lives and its vector does not
// grow; null means the key is unknown. SameName decides the match, so spelling variants it accepts
// lead to the same entry.
const KnownKey* FindKnownKey(const IniRules& rules, std::string_view key) {
  for (const KnownKey& known : rules.keys) {
    if (SameName(known.name, key))
      return &known;
  }
  return nullptr;
}

// Built for NearestName, which picks its suggestion from plain names; the order is that of
// rules.keys.
std::vector<std::string> KeyNames(const IniRules& rules) {
  std::vector<std::string> names;
  for (const KnownKey& known : rules.keys)
    names.push_back(known.name);
  return names;
}

// Only the two pages named here get a label; another page is shown by its number alone, so 1251
// gives "code page 1251".
std::string CodePageLabel(std::uint32_t codePage) {
  return "code page " + std::to_string(codePage) +
         (codePage == 932    ? " (Japanese)"
          : codePage == 1252 ? " (Western European)"
                             : "");
}

std::string SectionLabel(const IniSection& section) {
  return section.line == 0 ? std::string("before any section") : "in [" + section.name + "]";
}

void CheckEncoding(const CheckedIni& file, Findings& findings) {
  const IniFile& ini = file.ini;
  if (ini.encoding() == FileEncoding::kUtf8Bom && ini.firstContentLine() == 1) {
    findings.Add(file.fileName, 1, Severity::kWarning,
                 "the file begins with a UTF-8 byte-order mark: Wine skips it, but Windows "
                 "versions that do not know the mark read it as part of line 1, so what stands "
                 "there is not found; begin the file with a comment line or save it without "
                 "the mark",
                 Code::kUtf8Bom);
  }
  if (ini.ansiLooksLikeUtf8()) {
    findings.Add(file.fileName, 0, Severity::kWarning,
                 "the file is UTF-8 without a byte-order mark: the programs read its bytes in "
                 "the system's ANSI code page, so text beyond ASCII arrives garbled; save it in "
                 "the ANSI code page of the target systems, or as UTF-16 with byte-order mark",
                 Code::kUtf8WithoutBom);
  }
}

// What the program makes of a value with characters the code page cannot
// hold. From a UTF-16 file the programs read a command, or the updater's
// option, without best fit, and never use it.
std::string ConsequenceOfMissingCharacters(const CheckedIni& file, const std::string& key) {
  const bool utf16 = file.ini.encoding() == FileEncoding::kUtf16Le ||
                     file.ini.encoding() == FileEncoding::kUtf16Be;
  // Folding lets the comparisons below be written in lower case whatever the spelling in the file.
  const std::string folded = text::mbcs::FoldAscii(key);
  // A command key is twelve fixed letters and two digits, 14 characters in all: "excecutefile07"
  // passes, "excecutefile7" fails on its length. The length test comes first, so indexes 12 and 13
  // exist when they are read. The casts are needed because isdigit is undefined for negative char
  // values.
  const bool command = folded.size() == 14 && folded.compare(0, 12, "excecutefile") == 0 &&
                       std::isdigit(static_cast<unsigned char>(folded[12])) != 0 &&
                       std::isdigit(static_cast<unsigned char>(folded[13])) != 0;
  if (utf16 && command)
    return "on such a system that command cannot start (exit 3)";
  if (utf16 && folded == "nordane_option")
    return "on such a system the updater is not started (exit 6)";
  return "on such a system the program reads '?' in its place";
}

// Under code page 932 a line end that follows a lead byte is read as that
// byte's second byte: the next line joins the one before, and what stood
// on it is lost.
void CheckLineEndsAfterLeadBytes(const CheckedIni& file, Findings& findings) {
  // Without 932 among the target systems the list stays empty and the function ends before the
  // second reading of the file.
  const bool japanese =
      std::find(file.codePages.begin(), file.codePages.end(), 932u) != file.codePages.end();
  const std::vector<int> lines =
      japanese ? file.ini.LinesEndingInALeadByte(932) : std::vector<int>();
  if (lines.empty())
    return;
  // The same bytes read a second time as a system with code page 932 would read them. Comparing
  // the two readings tells which keys disappear, instead of working it out from the line numbers.
  const IniFile under = file.ini.ReadUnder(932);
  std::string lost;
  for (const IniSection& section : file.ini.sections()) {
    // Only what the program would have read can be lost. Entries above the first header are
    // skipped, and so is a section that is not the one a lookup by its own name finds, since a
    // repeated section is not read in the first place.
    if (section.line == 0 ||
        file.ini.FindSection(platform::TrimProfileBlanks(section.name)) != &section)
      continue;
    for (const IniEntry& entry : section.entries) {
      // The same test for keys: an entry without '=' has no value to lose, and a repeated key is
      // hidden behind the first one.
      if (!entry.value || IniFile::FindKey(section, entry.key) != &entry)
        continue;
      if (!under.ProfileString(platform::TrimProfileBlanks(section.name), entry.key))
        lost += (lost.empty() ? "" : ", ") + entry.key;
    }
  }
  // `lost` is gathered for the whole file, so each reported line carries the same list and the
  // same severity. One lost key makes all of them errors; with none lost they stay warnings.
  for (int line : lines) {
    findings.Add(
        file.fileName, line, lost.empty() ? Severity::kWarning : Severity::kError,
        "line " + std::to_string(line) +
            " ends in a byte that code page 932 (Japanese) reads as the first of two: "
            "the line end becomes its second byte and line " +
            std::to_string(line + 1) + " joins this one" +
            (lost.empty() ? std::string() : "; on such a system the program loses " + lost) +
            "; end the line with CR LF, or save the file in the ANSI code page",
        Code::kLineEndAfterLeadByte);
  }
}

void CheckCharacters(const CheckedIni& file, const IniEntry& entry, Findings& findings) {
  // The check compares Unicode characters, so it needs text that can be decoded as UTF-8. Plain
  // ANSI bytes are left alone: which characters they stand for depends on the very code page in
  // question.
  if (!entry.value || !(file.ini.textIsUtf8() || file.ini.ansiLooksLikeUtf8()))
    return;
  // One finding for each target page that lacks a character, since the value may be fine on one
  // system and not on another. Pages without a known repertoire are passed over.
  for (std::uint32_t codePage : file.codePages) {
    if (!KnowsCodePage(codePage))
      continue;
    const std::vector<char32_t> missing = CharactersNotHeld(codePage, *entry.value);
    if (missing.empty())
      continue;
    std::string list;
    for (char32_t c : missing) {
      std::string shown;
      AppendUtf8Char(shown, c);
      list += (list.empty() ? "" : ", ") + CodePointName(c) + " '" + shown + "'";
    }
    findings.Add(file.fileName, entry.line, Severity::kError,
                 "the value of " + entry.key + " holds " + list + ", which " +
                     CodePageLabel(codePage) +
                     " cannot hold: " + ConsequenceOfMissingCharacters(file, entry.key),
                 Code::kCodePage);
  }
}

// Expects the first occurrence of a known key; CheckIniStructure filters out the others. The value
// is measured without its quotes, because the program gets it that way.
void CheckKnownEntry(const CheckedIni& file, const KnownKey& known, const IniEntry& entry,
                     Findings& findings) {
  if (!entry.value) {
    findings.Add(file.fileName, entry.line, Severity::kWarning,
                 Quoted(entry.text) + " has no '=': it reads as a missing key, and the " +
                     "program takes the default",
                 Code::kNoEquals);
    return;
  }
  const std::string read(platform::DropProfileQuotes(*entry.value));
  const std::size_t length = AnsiBytes(file, read);
  // Exactly keptBytes still fits; one byte more is an error. The kept part is a prefix of `read`,
  // so its size is also the offset where the lost part begins, and substr cannot start past the
  // end. Up to 20 bytes of the lost part are quoted.
  if (length > known.keptBytes) {
    findings.Add(file.fileName, entry.line, Severity::kError,
                 "the value of " + known.name + " is " + std::to_string(length) +
                     " bytes long; the program keeps only the first " +
                     std::to_string(known.keptBytes) + ", the rest from " +
                     Quoted(read.substr(CutToKept(file, read, known.keptBytes).size(), 20)) +
                     " on is lost",
                 Code::kValueTooLong);
  }
  // Looks for a ';' that follows a blank or tab, the usual look of a trailing comment. In "a;b ;c"
  // the one at 1 follows 'a' and is passed over, the one at 4 follows a blank and is reported. One
  // hit is enough, as the message shows the whole value anyway. `at > 0` keeps the look at the
  // character before inside the string.
  for (std::size_t at = entry.value->find(';'); at != std::string::npos;
       at = entry.value->find(';', at + 1)) {
    if (at > 0 && ((*entry.value)[at - 1] == ' ' || (*entry.value)[at - 1] == '\t')) {
      findings.Add(file.fileName, entry.line, Severity::kWarning,
                   "';' begins a comment only at the start of a line: the value of " + known.name +
                       " is all of " + Quoted(read),
                   Code::kInlineComment);
      break;
    }
  }
  CheckCharacters(file, entry, findings);
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\n\v\f\r";
  const std::size_t begin = text.find_first_not_of(blanks);
  // A text of blanks only has no first character to keep; without this return substr would be
  // given npos and throw.
  if (begin == std::string::npos)
    return std::string();
  const std::size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

// Outside UTF-8 text the stored bytes are the ANSI bytes already. Otherwise the length is worked
// out for the first target page, or 1252 when there is none. CutToKept has to choose its page in
// the same way, or the length reported and the place of the cut would disagree.
std::size_t AnsiBytes(const CheckedIni& file, const std::string& text) {
  if (!file.ini.textIsUtf8())
    return text.size();
  return AnsiLength(file.codePages.empty() ? 1252 : file.codePages.front(), text);
}

std::string CutToKept(const CheckedIni& file, const std::string& text, std::size_t keptBytes) {
  if (!file.ini.textIsUtf8())
    return text.substr(0, keptBytes);
  const std::uint32_t codePage = file.codePages.empty() ? 1252 : file.codePages.front();
  std::size_t pos = 0;
  std::size_t length = 0;
  // Adds whole characters until the next one would pass the limit, so the cut never splits a UTF-8
  // sequence. With code page 932, keptBytes 3 and two kanji of 2 ANSI bytes each, the first gives
  // 2 and the second 4, so one kanji is kept: 3 bytes of UTF-8.
  while (pos < text.size()) {
    std::size_t next = pos;
    NextUtf8Char(text, next);
    length += AnsiLength(codePage, text.substr(pos, next - pos));
    if (length > keptBytes)
      break;
    pos = next;
  }
  return text.substr(0, pos);
}

int ProductLine(const CheckedIni& file) {
  const IniSection* product = file.ini.FindSection(kProductSection);
  return product ? product->line : 0;
}

// The line is set in steps so that a finding has the best place even when the key is absent: the
// entry, else the header, else 0. An entry without '=' gives `entry` but no `value`. `entry`
// points into file.ini and must not outlive it.
ReadKey ReadProductKey(const CheckedIni& file, std::string_view key, std::size_t keptBytes) {
  ReadKey read;
  read.line = ProductLine(file);
  const IniSection* product = file.ini.FindSection(kProductSection);
  if (!product)
    return read;
  read.entry = IniFile::FindKey(*product, key);
  if (!read.entry)
    return read;
  read.line = read.entry->line;
  // The order counts: quotes go first, then the cut, then the blanks. With keptBytes 4 the quoted
  // value " ab cd" is cut to " ab " and trimmed to "ab"; trimming first would keep "ab c".
  if (read.entry->value)
    read.value = TrimBlanks(
        CutToKept(file, std::string(platform::DropProfileQuotes(*read.entry->value)), keptBytes));
  return read;
}

void CheckIniStructure(const CheckedIni& file, const IniRules& rules, Findings& findings) {
  CheckEncoding(file, findings);
  CheckLineEndsAfterLeadBytes(file, findings);
  const IniSection* product = file.ini.FindSection(kProductSection);

  if (!product) {
    const IniSection* nearest = nullptr;
    for (const IniSection& section : file.ini.sections()) {
      // A distance of up to 2 is taken for a misspelt header. The first such section in file order
      // is named, not the closest one.
      if (section.line != 0 && NameDistance(TrimBlanks(section.name), kProductSection) <= 2) {
        nearest = &section;
        break;
      }
    }
    if (nearest) {
      findings.Add(file.fileName, nearest->line, rules.missingSection,
                   "section [" + nearest->name + "] is not read: the program reads only [" +
                       kProductSection + "], " + rules.withoutSection,
                   Code::kNoProductSection);
    } else {
      findings.Add(file.fileName, 0, rules.missingSection,
                   std::string("no section [") + kProductSection + "]: " + rules.withoutSection,
                   Code::kNoProductSection);
    }
  }

  for (const IniSection& section : file.ini.sections()) {
    // Without a product section `product` is null and no section equals it, so the entries of all
    // sections are reported as not read.
    const bool isRead = &section == product;
    if (!isRead && product && section.line != 0 && SameName(section.name, kProductSection)) {
      findings.Add(file.fileName, section.line, Severity::kWarning,
                   "a second [" + section.name +
                       "] section: its keys are not read, the first "
                       "section of a name (line " +
                       std::to_string(product->line) + ") wins",
                   Code::kDuplicateSection);
    }
    for (const IniEntry& entry : section.entries) {
      const KnownKey* known = FindKnownKey(rules, entry.key);
      if (!isRead) {
        // A misplaced key that the product section also holds does no harm to the value read, so
        // it stays a warning even where the rules make misplaced keys errors.
        const bool givenInProduct = product && IniFile::FindKey(*product, entry.key);
        const bool error = known && rules.misplacedKnownKeyIsError && !givenInProduct;
        findings.Add(file.fileName, entry.line, error ? Severity::kError : Severity::kWarning,
                     entry.key + " lies outside [" + kProductSection + "] (" +
                         (product && SameName(section.name, kProductSection)
                              ? std::string("in the second [") + section.name + "]"
                              : SectionLabel(section)) +
                         ") and is not read",
                     Code::kKeyOutsideSection);
        continue;
      }
      if (!known) {
        // The file's own rules come first and may claim the key with true. The function may be
        // unset, and calling an empty std::function throws, hence the test before the call.
        if (rules.reportUnknownKey && rules.reportUnknownKey(entry, findings))
          continue;
        const std::string nearest = NearestName(entry.key, KeyNames(rules), 3);
        findings.Add(file.fileName, entry.line, Severity::kWarning,
                     "unknown key " + entry.key + (entry.value ? "" : " (a line without '=')") +
                         (nearest.empty() ? std::string(": it is not read")
                                          : ": it is not read; did you mean " + nearest + "?"),
                     Code::kUnknownKey);
        continue;
      }
      // The entry itself lies in this section, so the lookup finds at least that one and `first`
      // is not null. Another address means an earlier line has the same key; its value is ignored,
      // so it is not checked either.
      const IniEntry* first = IniFile::FindKey(section, entry.key);
      if (first != &entry) {
        findings.Add(file.fileName, entry.line, Severity::kWarning,
                     entry.key + " is given again: only the first, on line " +
                         std::to_string(first->line) + ", is read",
                     Code::kDuplicateKey);
        continue;
      }
      CheckKnownEntry(file, *known, entry, findings);
    }
  }
}

}  // namespace packcheck
