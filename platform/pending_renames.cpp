/*
 * Turns the REG_MULTI_SZ bytes of the rename list into pairs of Win32 paths by cutting at the NULs
 * and taking the texts two by two, and builds the same bytes back from such pairs.
 */
#include "platform/pending_renames.h"

#include <cstddef>

namespace platform {
namespace {

constexpr char kNtPrefix[] = "\\??\\";
constexpr std::size_t kNtPrefixLength = sizeof kNtPrefix - 1;

std::string Win32Path(const std::string& ntPath) {
  return ntPath.compare(0, kNtPrefixLength, kNtPrefix) == 0 ? ntPath.substr(kNtPrefixLength)
                                                            : ntPath;
}

}  // namespace

std::vector<PendingRename> ParsePendingRenames(const std::string& multiSz) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start < multiSz.size()) {
    std::size_t end = multiSz.find('\0', start);
    if (end == std::string::npos)
      end = multiSz.size();
    texts.push_back(multiSz.substr(start, end - start));
    start = end + 1;
  }
  // The list ends with an empty text; an empty "to" inside it is a deletion.
  if (!texts.empty() && texts.back().empty() && texts.size() % 2 == 1)
    texts.pop_back();
  // A deletion of "a" is stored as "a", NUL, NUL, NUL and gives three texts: "a", "", "". The odd
  // count shows that the last one only closes the list; the second stays as the empty "to".
  std::vector<PendingRename> renames;
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    PendingRename rename;
    rename.from = Win32Path(texts[i]);
    std::string to = texts[i + 1];
    // The "!" stands before the NT prefix, so it has to go first: Win32Path finds the prefix only
    // at position 0.
    if (!to.empty() && to.front() == '!') {
      rename.replaceExisting = true;
      to.erase(0, 1);
    }
    rename.to = to.empty() ? std::string() : Win32Path(to);
    renames.push_back(std::move(rename));
  }
  return renames;
}

std::string PendingRenamesBytes(const std::vector<PendingRename>& renames) {
  std::string bytes;
  for (const PendingRename& rename : renames) {
    bytes += kNtPrefix + rename.from + '\0';
    if (!rename.to.empty())
      bytes += (rename.replaceExisting ? "!" : "") + std::string(kNtPrefix) + rename.to;
    bytes += '\0';
  }
  // With no pairs this is a single NUL, an empty list.
  return bytes + '\0';
}

}  // namespace platform
