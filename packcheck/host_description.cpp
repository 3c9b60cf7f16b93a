/*
 * Reads the --host text into a description that starts from the defaults, and separately splits
 * command lines into arguments. The host text is taken in one pass from left to right, each item
 * setting its field. The first bad item ends the pass with an error and no description.
 */
#include "packcheck/host_description.h"

namespace packcheck {

std::optional<HostDescription> ParseHostDescription(const std::string& text, std::string& error) {
  HostDescription host;
  host.text = text;
  std::size_t begin = 0;
  // The last item leaves begin at size() + 1, which ends the loop. An empty text makes one pass
  // with an empty item and yields the defaults.
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos)
      end = text.size();
    const std::string item = text.substr(begin, end - begin);
    begin = end + 1;
    // Doubled or trailing commas are harmless. A comma always separates, so no value can hold one.
    if (item.empty())
      continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
      error = "--host: '" + item + "' is not name=value";
      return std::nullopt;
    }
    const std::string name = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    if (name == "version") {
      // "version=" stores an empty value, which differs from leaving the item out. A repeated name
      // overwrites the earlier value, except that inuse adds to its list.
      host.version = value;
    } else if (name == "feature") {
      host.feature = value;
    } else if (name == "locale") {
      // Nine digits at most keep the number within 32 bits, so stoul cannot throw.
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
    } else if (name == "inuse") {
      for (std::size_t from = 0; from <= value.size();) {
        std::size_t to = value.find(';', from);
        if (to == std::string::npos)
          to = value.size();
        // Empty parts are dropped: "a;;b" gives a and b.
        if (to > from)
          host.inUse.push_back(value.substr(from, to - from));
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
      // Cutting at 4 keeps the dot: "open.txt" is stored under ".txt". A second dot, as in
      // "open.tar.gz", makes the name unknown.
      host.openPrograms[name.substr(4)] = value;
    } else {
      error = "--host: unknown name '" + name +
              "' (known: version, feature, locale, guid, folder, start, installed, inuse, "
              "open.EXT)";
      return std::nullopt;
    }
  }
  return host;
}

std::vector<std::string> SplitArguments(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone opens an argument, so "" yields an empty one. Quotes may also start inside a
      // word: d"e f" gives de f.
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
  // The last argument has no blank after it; an unclosed quote also runs to here.
  if (inArgument)
    args.push_back(current);
  return args;
}

}  // namespace packcheck
