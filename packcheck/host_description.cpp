/*
 * Turns the text of the --host option into a HostDescription, and splits command lines into
 * arguments. SplitItems first cuts the text into name and value pairs, resolving quotes;
 * ParseHostDescription then checks each pair and stores it. The first mistake ends the parse with
 * an empty result and a message in error. SplitArguments stands on its own and has no failure
 * case.
 */
#include "packcheck/host_description.h"

#include <utility>

namespace packcheck {

namespace {

struct HostItem {
  std::string name;
  std::string value;
};

// The items of the description: name=value, separated by commas. A value in
// double quotes runs to its closing quote, commas included, and "" in it is
// one quote, so that it can be any text a registry value holds.
std::optional<std::vector<HostItem>> SplitItems(const std::string& text, std::string& error) {
  std::vector<HostItem> items;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    const std::size_t equals = text.find('=', at);
    if (end == std::string::npos)
      end = text.size();
    // An empty item is skipped, so doubled, leading or trailing commas do no harm.
    if (end == at) {
      ++at;
      continue;
    }
    // An '=' behind the next comma belongs to a later item: in "a,b=1" the comma is at 1 and the
    // '=' at 3, so 'a' is reported.
    if (equals == std::string::npos || equals > end) {
      error = "--host: '" + text.substr(at, end - at) + "' is not name=value";
      return std::nullopt;
    }
    HostItem item{text.substr(at, equals - at), std::string()};
    at = equals + 1;
    if (at < text.size() && text[at] == '"') {
      for (++at;; ++at) {
        if (at >= text.size()) {
          error = "--host: the quoted value of " + item.name + " has no closing quote";
          return std::nullopt;
        }
        // The doubled quote has to be tested before the single one, or the value would end at its
        // first half. "a""b" gives a"b.
        if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
          item.value += '"';
          ++at;
        } else if (text[at] == '"') {
          break;
        } else {
          item.value += text[at];
        }
      }
      ++at;  // past the closing quote
      if (at < text.size() && text[at] != ',') {
        error = "--host: the quoted value of " + item.name + " is followed by more than a comma";
        return std::nullopt;
      }
    } else {
      // The comma found at the start is valid only for an unquoted value; in a quoted one it may
      // lie inside the quotes, which is why that branch moves at by itself.
      item.value = text.substr(at, end - at);
      at = end;
    }
    ++at;  // past the comma
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

// Items are applied in order: a repeated name replaces the earlier value, except for inuse and
// absent, which add to their lists.
std::optional<HostDescription> ParseHostDescription(const std::string& text, std::string& error) {
  HostDescription host;
  host.text = text;
  const std::optional<std::vector<HostItem>> items = SplitItems(text, error);
  if (!items)
    return std::nullopt;
  for (const HostItem& item : *items) {
    const std::string& name = item.name;
    const std::string& value = item.value;
    if (name == "version") {
      host.version = value;
    } else if (name == "feature") {
      host.feature = value;
    } else if (name == "locale") {
      // At most nine digits are allowed, so the largest value, 999999999, fits in 32 bits and
      // stoul cannot throw.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
          value.size() > 9) {
        error = "--host: locale must be a decimal number, such as 1041";
        return std::nullopt;
      }
      host.locale = static_cast<std::uint32_t>(std::stoul(value));
    } else if (name == "guid") {
      host.productCode = value;
    } else if (name == "folder") {
      // As written: InstallPath0 may lack the trailing backslash.
      host.installFolder = value;
    } else if (name == "start") {
      if (value.empty()) {
        error = "--host: start must name a folder, such as C:\\Packages\\";
        return std::nullopt;
      }
      host.startFolder = value;
    } else if (name == "inuse" || name == "absent") {
      std::vector<std::string>& files = name == "inuse" ? host.inUse : host.absent;
      for (std::size_t from = 0; from <= value.size();) {
        std::size_t to = value.find(';', from);
        if (to == std::string::npos)
          to = value.size();
        // Empty parts are dropped: "a.dll;;b.dll" adds two names, and an empty value adds none.
        if (to > from)
          files.push_back(value.substr(from, to - from));
        from = to + 1;
      }
    } else if (name == "installed") {
      if (value != "yes" && value != "no") {
        error = "--host: installed must be yes or no";
        return std::nullopt;
      }
      host.installed = value == "yes";
    } else if (name.rfind("open.", 0) == 0 && name.size() > 5 &&
               name.find_first_of("\\/. ", 5) == std::string::npos) {
      // Cutting at 4 keeps the dot, so open.txt is stored under ".txt".
      host.openPrograms[name.substr(4)] = value;
    } else {
      error = "--host: unknown name '" + name +
              "' (known: version, feature, locale, guid, folder, start, installed, inuse, "
              "absent, open.EXT)";
      return std::nullopt;
    }
  }
  return host;
}

// Quotes switch blanks on and off as separators and are themselves dropped; a backslash has no
// special meaning. The line a "b c" "" gives three arguments: a, then b c, then an empty one.
std::vector<std::string> SplitArguments(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      // Set by the quote itself, so that "" counts as an argument although it adds no character.
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument)
        args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  // Takes the last argument, which no blank follows. After an unclosed quote that is the whole
  // rest of the line, blanks included.
  if (inArgument)
    args.push_back(current);
  return args;
}

}  // namespace packcheck
