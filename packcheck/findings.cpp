/*
 * Gathers findings and renders them as console lines or JSON objects. Adding only appends, so the
 * caller sorts once everything is in. The catalog is consulted at that point and its code string
 * stored, which lets both renderers work from the finding alone. They share the same path and
 * severity wording.
 */
#include "packcheck/findings.h"

#include <algorithm>
#include <cstdio>

#include "packcheck/json_text.h"

namespace packcheck {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

void Findings::Add(std::string file, int line, Severity severity, std::string text, Code code) {
  findings_.push_back(
      {std::move(file), line, severity, std::move(text), CatalogEntryOf(code).code});
}

void Findings::Sort() {
  std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
    if (a.file != b.file)
      return a.file < b.file;
    return a.line < b.line;
  });
}

int ExitStatus(const std::vector<Finding>& findings) {
  int status = 0;
  for (const Finding& finding : findings) {
    if (finding.severity == Severity::kError)
      return 2;
    // No return here: an error may still follow and must win.
    if (finding.severity == Severity::kWarning)
      status = 1;
  }
  return status;
}

std::string ShownPath(const std::string& folder, const std::string& file) {
  std::string base = folder;
  // "pkg//" becomes "pkg"; the size check keeps a lone "/" from becoming empty.
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
    base.pop_back();
  if (file.empty())
    return base;
  if (base.empty() || base == ".")
    return file;
  // Only a folder written purely with backslashes gets one: "out\pkg" and "sub/a.ini" give
  // "out\pkg\sub\a.ini", while "pkg" gives "pkg/sub/a.ini".
  const char separator =
      base.find('\\') != std::string::npos && base.find('/') == std::string::npos ? '\\' : '/';
  // One separator throughout: the file's own, too, is the folder's kind.
  std::string below = file;
  std::replace(below.begin(), below.end(), '/', separator);
  return base + separator + below;
}

std::string FormatFinding(const std::string& folder, const Finding& finding) {
  std::string out = ShownPath(folder, finding.file);
  if (finding.line > 0)
    out += ":" + std::to_string(finding.line);
  out += std::string(": ") + SeverityName(finding.severity) + ": " + finding.text + " [" +
         finding.code + "]";
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, because where char is signed a byte such as 0xE9 would be negative and pass the
    // test for controls below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string FindingJson(const std::string& folder, const Finding& finding, std::uint32_t codePage) {
  // Shared by the path and the message, and read only in the statement after both are converted.
  bool escaped = false;
  std::string out = std::string("{\"file\":") +
                    JsonText(ShownPath(folder, finding.file), codePage, escaped) +
                    ",\"line\":" + std::to_string(finding.line) +
                    ",\"severity\":" + JsonString(SeverityName(finding.severity)) +
                    ",\"message\":" + JsonText(finding.text, codePage, escaped) +
                    ",\"code\":" + JsonString(finding.code);
  return out + (escaped ? ",\"escapedBytes\":true}" : "}");
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      // Carriage return has no short form here: it shows as \x0D.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace packcheck
