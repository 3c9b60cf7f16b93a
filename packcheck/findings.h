// What the checker reports: findings in the form compilers use
// (file:line: error|warning|note: text [code]), or the same as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packcheck/finding_catalog.h"

namespace packcheck {

struct Finding {
  std::string file;  // relative to the package folder ("" for the folder itself)
  int line = 0;      // 0 when the finding is about the whole file
  Severity severity = Severity::kNote;
  std::string text;
  std::string code;  // a code of the catalog
};

class Findings {
 public:
  void Add(std::string file, int line, Severity severity, std::string text, Code code);
  const std::vector<Finding>& all() const { return findings_; }
  // In file order, then line order; findings of one line keep their order.
  void Sort();

 private:
  std::vector<Finding> findings_;
};

// "error", "warning" or "note".
const char* SeverityName(Severity severity);

// 0 clean (notes only), 1 warnings only, 2 errors.
int ExitStatus(const std::vector<Finding>& findings);

// The finding's file shown below the folder as given on the command line.
std::string ShownPath(const std::string& folder, const std::string& file);

// One line, without the line break: "Ambrel.ini:4: error: text [code]".
std::string FormatFinding(const std::string& folder, const Finding& finding);

// A JSON string literal.
std::string JsonString(const std::string& text);
// {"file":...,"line":...,"severity":...,"message":...,"code":...}, with
// "escapedBytes":true after them when a text held bytes that do not convert
// from the code page (see JsonText).
std::string FindingJson(const std::string& folder, const Finding& finding,
                        std::uint32_t codePage = 1252);

// 'text' with line breaks and other controls shown as \n, \t, \xNN.
std::string Quoted(const std::string& text);

}  // namespace packcheck
