#include "run/program_arguments.h"

#include <cstddef>

namespace run {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(const text::CodePage& cp, const std::string& line) {
  std::vector<std::string> args(1);
  std::size_t pos = 0;
  // The program: up to the closing quotation mark, or to the first blank.
  if (pos < line.size() && line[pos] == '"') {
    for (++pos; pos < line.size() && line[pos] != '"';) {
      const std::size_t length = cp.CharLength(line, pos);
      args.back() += line.substr(pos, length);
      pos += length;
    }
    if (pos < line.size())
      ++pos;
  } else {
    while (pos < line.size() && !IsBlank(line[pos])) {
      const std::size_t length = cp.CharLength(line, pos);
      args.back() += line.substr(pos, length);
      pos += length;
    }
  }
  while (pos < line.size() && IsBlank(line[pos]))
    ++pos;
  if (pos >= line.size())
    return args;

  args.emplace_back();
  std::size_t backslashes = 0;
  int quotes = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    if (IsBlank(c) && quotes == 0) {
      while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
      if (pos < line.size())
        args.emplace_back();
      backslashes = 0;
      continue;
    }
    if (c == '\\') {
      args.back() += c;
      ++backslashes;
      ++pos;
      continue;
    }
    if (c == '"') {
      std::string& arg = args.back();
      // An even run of backslashes before it gives half of them and opens
      // or closes a quotation; an odd one, half of them and the mark.
      arg.resize(arg.size() - backslashes / 2 - backslashes % 2);
      if (backslashes % 2 == 0)
        ++quotes;
      else
        arg += '"';
      backslashes = 0;
      ++pos;
      // Of the marks that follow, every third is kept.
      for (; pos < line.size() && line[pos] == '"'; ++pos) {
        if (++quotes == 3) {
          arg += '"';
          quotes = 0;
        }
      }
      if (quotes == 2)
        quotes = 0;
      continue;
    }
    const std::size_t length = cp.CharLength(line, pos);
    args.back() += line.substr(pos, length);
    pos += length;
    backslashes = 0;
  }
  return args;
}

std::vector<std::string> ProgramArguments(platform::Platform& os) {
  return SplitCommandLine(os.GetAnsiCodePage(), os.GetCommandLineNoBestFit());
}

}  // namespace run
