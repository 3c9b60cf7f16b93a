// A batch command's line as cmd.exe parses it, from the bytes of an entry's
// parameters: every join stands between two commands, the pipe and the
// separators are the joins, no command keeps an unquoted special character
// that no ^ escaped, a line with no defined variable expands to itself, and
// the exit code of commands that all end alike is theirs.
//
// Input: a code-page byte, then the line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/code_pages.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "model/cmd_line.h"

namespace {

std::optional<std::string> NoVariable(const std::string&) {
  return std::nullopt;
}

bool HoldsUnquotedSpecial(const text::CodePage& cp, const std::string& text) {
  bool quoted = false;
  for (std::size_t pos = 0; pos < text.size(); pos += cp.CharLength(text, pos)) {
    if (cp.CharLength(text, pos) != 1)
      continue;
    const char c = text[pos];
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '|' || c == '&' || c == '<' || c == '>'))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const text::CodePage cp = fuzz::PickCodePage(input.Byte());
  const std::string line = input.Field();

  FUZZ_CHECK(model::ExpandCmdVariables(cp, line, NoVariable) == line);

  const model::CmdLine parsed = model::ParseCmdLine(cp, line, model::DefaultCmdVariable);
  FUZZ_CHECK(parsed.commands.size() == parsed.joins.size() + 1);
  std::size_t joins = 0;
  bool escaped = false;
  for (const model::CmdSpecial& special : parsed.specials) {
    joins += special.kind == model::CmdSpecial::Kind::kPipe ||
             special.kind == model::CmdSpecial::Kind::kSeparator;
    escaped |= special.kind == model::CmdSpecial::Kind::kEscape;
  }
  FUZZ_CHECK(joins == parsed.joins.size());
  for (const std::string& join : parsed.joins)
    FUZZ_CHECK(join == "|" || join == "&" || join == "&&" || join == "||");
  if (!escaped) {
    for (const model::CmdCommand& command : parsed.commands)
      FUZZ_CHECK(!HoldsUnquotedSpecial(cp, command.text));
  }
  for (const std::uint32_t code : {0u, 5u}) {
    FUZZ_CHECK(model::CmdLineExitCode(parsed, [code](const model::CmdCommand&) { return code; }) ==
               code);
  }
  return 0;
}
