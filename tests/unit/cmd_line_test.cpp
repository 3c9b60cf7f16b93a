// cmd.exe's reading of a batch command's line and the shell's associations,
// as the checker and the described host use them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/cmd_line.h"
#include "model/shell_associations.h"

namespace {

const text::CodePage kWestern = text::CodePage::SingleByte();

// Keeps the commands' texts alone, so that a comparison tells of a wrong split and not of words or
// redirections.
std::vector<std::string> Texts(const model::CmdLine& line) {
  std::vector<std::string> texts;
  for (const model::CmdCommand& command : line.commands)
    texts.push_back(command.text);
  return texts;
}

// Reads the line in a single-byte code page with the default variables: %OS% becomes Windows_NT,
// inside quotes too, and an unknown name stays as written, percent signs included.
model::CmdLine Parse(const std::string& text) {
  return model::ParseCmdLine(kWestern, text, model::DefaultCmdVariable);
}

TEST(CmdLine, SpecialCharactersOutsideQuotesSplitAndRedirect) {
  struct Case {
    const char* line;
    std::vector<std::string> commands;
    std::vector<std::string> joins;
  };
  // The joins are the operators between the commands, one fewer than the commands: x & y && z || w
  // gives four texts and three joins. A caret outside quotes goes and makes the next character an
  // ordinary one; inside quotes it stays.
  const Case cases[] = {
      {"\"C:\\p\\a.cmd\" \"C:\\T dir\" a|b", {"\"C:\\p\\a.cmd\" \"C:\\T dir\" a", "b"}, {"|"}},
      {"a.cmd a|b c", {"a.cmd a", "b c"}, {"|"}},
      {"a.cmd \"a|b\" c", {"a.cmd \"a|b\" c"}, {}},
      {"a.cmd a^|b", {"a.cmd a|b"}, {}},
      {"a.cmd x & y && z || w", {"a.cmd x", "y", "z", "w"}, {"&", "&&", "||"}},
      {"a.cmd a^b \"c^d\"", {"a.cmd ab \"c^d\""}, {}},
      {"a.cmd %OS% \"%OS%\" %NOSUCHVARIABLE%",
       {"a.cmd Windows_NT \"Windows_NT\" %NOSUCHVARIABLE%"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const model::CmdLine line = Parse(c.line);
    EXPECT_EQ(c.commands, Texts(line));
    EXPECT_EQ(c.joins, line.joins);
  }
}

TEST(CmdLine, RedirectionsLeaveTheCommand) {
  // The 2 directly before > belongs to the operator, while the 3 after > is a file name. Quotes
  // around a file name are dropped.
  const model::CmdLine line = Parse("a.cmd /level >3 2> \"err log.txt\" <in.txt");
  ASSERT_EQ(1u, line.commands.size());
  EXPECT_EQ("a.cmd /level", line.commands[0].text);
  const std::vector<std::pair<std::string, std::string>> redirections = {
      {">", "3"}, {"2>", "err log.txt"}, {"<", "in.txt"}};
  EXPECT_EQ(redirections, line.commands[0].redirections);
}

TEST(CmdLine, AShiftJisTrailByteIsNoSpecialCharacter) {
  // 0x95 0x7C is one character: its trail byte has the value of '|'.
  const model::CmdLine line =
      model::ParseCmdLine(text::CodePage::ShiftJis(), "a.cmd \x95|x", model::DefaultCmdVariable);
  EXPECT_EQ(std::vector<std::string>{"a.cmd \x95|x"}, Texts(line));
}

TEST(CmdLine, ExitCodeByTheOperatorsPrecedence) {
  // Each command ends with the number its text names; "0" for the batch file.
  const auto run = [](const model::CmdCommand& command) -> std::uint32_t {
    // std::stoul throws on a word that is no number, so each command in the cases has to end in
    // one.
    return static_cast<std::uint32_t>(std::stoul(command.words.back()));
  };
  struct Case {
    const char* line;
    std::uint32_t code;
  };
  // A pipe binds tighter than && and ends with the code of its right side. In "a 7 && b 0 || c 5",
  // a fails with 7, b is skipped and c gives 5.
  const Case cases[] = {
      {"a 0|b 9009", 9009},   {"a 0 & b 9009", 9009},  {"a 7 & b 0", 0},  {"a 0 && b 9009", 9009},
      {"a 7 && b 9009", 7},   {"a 0 || b 9009", 0},    {"a 7 || b 0", 0}, {"a 7 && b 0 || c 5", 5},
      {"a 0 | b 0 & c 3", 3}, {"a 0 && b 1 | c 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.code, model::CmdLineExitCode(Parse(c.line), run));
  }
}

TEST(ShellAssociations, WindowsDefaultsAndTheHostsChanges) {
  model::ShellAssociations host;
  using Kind = model::ShellOpen::Kind;
  EXPECT_EQ(Kind::kProgram, host.Find("C:\\p\\setup.EXE")->kind);
  EXPECT_EQ(Kind::kBatch, host.Find("run.cmd ")->kind);
  EXPECT_EQ("wscript.exe", host.Find("config.vbs")->program);
  EXPECT_TRUE(host.Find("kit.ps1")->opensForEditing);
  EXPECT_FALSE(host.Find("tool.py"));
  EXPECT_FALSE(host.Find("C:\\a.b\\noextension"));
  host.Set(".py", "C:\\Python\\python.exe");
  // An empty program takes the association away, whatever the case of the extension. Default still
  // knows .vbs, since Set changes this host alone.
  host.Set(".VBS", "");
  EXPECT_EQ("C:\\Python\\python.exe", host.Find("tool.PY")->program);
  EXPECT_FALSE(host.Find("config.vbs"));
  EXPECT_TRUE(model::ShellAssociations::Default("config.vbs"));
}

}  // namespace
