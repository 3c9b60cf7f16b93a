// The catalog of findings (finding_codes.def): each code with its usual
// level, a one-line summary and the section of the author's guide that
// explains it.
#pragma once

#include <string_view>

namespace packcheck {

enum class Severity { kNote, kWarning, kError };

enum class Code {
#define FINDING(name, code, level, anchor, summary) name,
#include "packcheck/finding_codes.def"
#undef FINDING
};

struct CatalogEntry {
  Code id;
  const char* code;  // as printed in brackets
  Severity level;
  const char* anchor;  // of the guide's section
  const char* summary;
};

inline constexpr CatalogEntry kFindingCatalog[] = {
#define FINDING(name, code, level, anchor, summary) \
  {Code::name, code, Severity::level, anchor, summary},
#include "packcheck/finding_codes.def"
#undef FINDING
};

// Where the guide lies in the source tree and beside the installed programs.
inline constexpr char kGuidePath[] = "docs/authors-guide.md";

const CatalogEntry& CatalogEntryOf(Code code);
// Nothing for a code the catalog does not hold.
const CatalogEntry* FindCatalogEntry(std::string_view code);

}  // namespace packcheck
