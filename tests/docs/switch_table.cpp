// The documents' tables written from the lists the programs run by: the
// switch table from the switch list, each program's exit table from its list
// of exit codes.
//   switch_table --check FILE...   fails where a file's table differs, or
//                                  where no file holds a table
//   switch_table --write FILE...   writes the tables into each file
// Each table stands between its two marker lines below.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ambrel/setup_result.h"
#include "corvenna/installer_result.h"
#include "run/switch_help.h"

namespace {

struct Table {
  std::string begin;
  std::string end;
  std::string text;
  bool found = false;
};

std::vector<Table> Tables() {
  return {
      {"<!-- The switch table, written from the switch list by scripts/switch-docs.sh -->\n",
       "<!-- End of the switch table -->\n", run::SwitchTableMarkdown()},
      {"<!-- Ambrel's exit codes, written from ambrel/setup_results.def by "
       "scripts/switch-docs.sh -->\n",
       "<!-- End of Ambrel's exit codes -->\n", run::ExitTableMarkdown(ambrel::kSetupResults)},
      {"<!-- Corvenna's exit codes, written from corvenna/installer_results.def by "
       "scripts/switch-docs.sh -->\n",
       "<!-- End of Corvenna's exit codes -->\n",
       run::ExitTableMarkdown(corvenna::kInstallerResults)},
  };
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return static_cast<bool>(in);
}

// Compares (or writes) the table wherever the file holds its markers; gives
// the number of tables that differ and were not written.
int Settle(const std::string& path, std::string& text, Table& table, bool write) {
  const std::size_t begin = text.find(table.begin);
  const std::size_t end = begin == std::string::npos ? begin : text.find(table.end, begin);
  if (end == std::string::npos)
    return 0;
  table.found = true;
  const std::size_t start = begin + table.begin.size();
  if (text.compare(start, end - start, table.text) == 0)
    return 0;
  if (write) {
    text.replace(start, end - start, table.text);
    return 0;
  }
  std::cerr << path << ": the table after \"" << table.begin.substr(0, table.begin.size() - 1)
            << "\" differs from its list; run scripts/switch-docs.sh. It reads:\n"
            << table.text;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::cerr << "usage: switch_table --check|--write FILE...\n";
    return 2;
  }
  const bool write = std::string(argv[1]) == "--write";
  std::vector<Table> tables = Tables();
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    std::string text;
    if (!ReadFile(argv[i], text)) {
      std::cerr << argv[i] << ": cannot be read\n";
      return 2;
    }
    const std::string before = text;
    for (Table& table : tables)
      failures += Settle(argv[i], text, table, write);
    if (write && text != before)
      std::ofstream(argv[i], std::ios::binary) << text;
  }
  for (const Table& table : tables) {
    if (!table.found) {
      std::cerr << "no file holds a table between the marker lines \""
                << table.begin.substr(0, table.begin.size() - 1) << "\"\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
