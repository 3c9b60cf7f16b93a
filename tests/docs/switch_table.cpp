// The documents' table of switches, written from the switch list:
//   switch_table --check FILE...   fails where a file's table differs
//   switch_table --write FILE...   writes the table into each file
// The table stands between the two marker lines below.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "run/switch_help.h"

namespace {

constexpr char kBegin[] =
    "<!-- The switch table, written from the switch list by scripts/switch-docs.sh -->\n";
constexpr char kEnd[] = "<!-- End of the switch table -->\n";

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::cerr << "usage: switch_table --check|--write FILE...\n";
    return 2;
  }
  const bool write = std::string(argv[1]) == "--write";
  const std::string table = run::SwitchTableMarkdown();
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    std::string text;
    if (!ReadFile(argv[i], text)) {
      std::cerr << argv[i] << ": cannot be read\n";
      return 2;
    }
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin);
    if (end == std::string::npos) {
      std::cerr << argv[i] << ": no switch table between the marker lines\n";
      ++failures;
      continue;
    }
    const std::size_t start = begin + sizeof kBegin - 1;
    if (text.compare(start, end - start, table) == 0)
      continue;
    if (!write) {
      std::cerr << argv[i] << ": the switch table differs from the switch list; run "
                << "scripts/switch-docs.sh. It reads:\n"
                << table;
      ++failures;
      continue;
    }
    text.replace(start, end - start, table);
    std::ofstream(argv[i], std::ios::binary) << text;
  }
  return failures == 0 ? 0 : 1;
}
