/*
 * Models how cmd.exe reads a command line, for code that has to know which commands a line starts,
 * where their output goes and what the line returns. ParseCmdLine first replaces percent variables
 * through a lookup the caller supplies, then walks the result once, cutting it into commands and
 * noting every special character it acts on. CmdLineExitCode takes that parsed line and calls back
 * for each command that is due, following the joins between them. Text is stepped through by
 * characters of the code page, since under Shift_JIS the second byte of a character can have the
 * code of '|' or '^'.
 */
#include "model/cmd_line.h"

#include <array>
#include <string_view>
#include <utility>

namespace model {
namespace {

struct DefaultVariable {
  const char* name;
  const char* value;
};

// What a process started on a typical system sees, cmd.exe's dynamic
// variables among them.
constexpr std::array<DefaultVariable, 35> kDefaultVariables = {{
    {"ALLUSERSPROFILE", "C:\\ProgramData"},
    {"APPDATA", "C:\\Users\\user\\AppData\\Roaming"},
    {"CD", "C:\\Windows\\system32"},
    {"CMDCMDLINE", "C:\\Windows\\system32\\cmd.exe /c"},
    {"CMDEXTVERSION", "2"},
    {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
    {"COMPUTERNAME", "HOST"},
    {"ComSpec", "C:\\Windows\\system32\\cmd.exe"},
    {"DATE", "01/01/2026"},
    {"ERRORLEVEL", "0"},
    {"HOMEDRIVE", "C:"},
    {"HOMEPATH", "\\Users\\user"},
    {"LOCALAPPDATA", "C:\\Users\\user\\AppData\\Local"},
    {"LOGONSERVER", "\\\\HOST"},
    {"NUMBER_OF_PROCESSORS", "2"},
    {"OS", "Windows_NT"},
    {"Path", "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem"},
    {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
    {"PROCESSOR_ARCHITECTURE", "x86"},
    {"PROCESSOR_IDENTIFIER", "x86 Family 6"},
    {"PROCESSOR_LEVEL", "6"},
    {"PROCESSOR_REVISION", "0000"},
    {"ProgramData", "C:\\ProgramData"},
    {"ProgramFiles", "C:\\Program Files"},
    {"PROMPT", "$P$G"},
    {"PUBLIC", "C:\\Users\\Public"},
    {"RANDOM", "4711"},
    {"SystemDrive", "C:"},
    {"SystemRoot", "C:\\Windows"},
    {"TEMP", "C:\\Users\\user\\AppData\\Local\\Temp"},
    {"TIME", "12:00:00.00"},
    {"TMP", "C:\\Users\\user\\AppData\\Local\\Temp"},
    {"USERNAME", "user"},
    {"USERPROFILE", "C:\\Users\\user"},
    {"windir", "C:\\Windows"},
}};

// IsCmdInternalCommand folds only the word it is given, so an entry must be written in lower case
// to be found. The size must equal the number of entries: a spare slot would be a null pointer,
// which the comparison cannot take.
constexpr std::array<const char*, 43> kInternalCommands = {{
    "assoc",    "break",  "call",  "cd",   "chdir",    "cls",    "color",  "copy",  "date",
    "del",      "dir",    "dpath", "echo", "endlocal", "erase",  "exit",   "for",   "ftype",
    "goto",     "if",     "keys",  "md",   "mkdir",    "mklink", "move",   "path",  "pause",
    "popd",     "prompt", "pushd", "rd",   "rem",      "ren",    "rename", "rmdir", "set",
    "setlocal", "shift",  "start", "time", "title",    "type",   "ver",
}};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsSpecial(char c) {
  return c == '|' || c == '&' || c == '<' || c == '>';
}

// Cuts at blanks outside quotes and keeps the quotes in the words: copy "a b" c gives copy, "a b"
// with its quotes, and c. A run of blanks gives no empty word, and an open quote runs to the end
// of the text.
std::vector<std::string> SplitWords(const text::CodePage& cp, const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = cp.CharLength(text, pos);
    const char c = text[pos];
    if (length == 1 && c == '"')
      quoted = !quoted;
    if (length == 1 && IsBlank(c) && !quoted) {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word.append(text, pos, length);
    }
    pos += length;
  }
  if (!word.empty())
    words.push_back(word);
  return words;
}

std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The file a redirection names: a word, quoted or not, up to a blank or
// another special character outside quotes.
std::string ReadFileWord(const text::CodePage& cp, const std::string& text, std::size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos]))
    ++pos;
  std::string word;
  bool quoted = false;
  while (pos < text.size()) {
    const std::size_t length = cp.CharLength(text, pos);
    const char c = text[pos];
    // The character that ends the word is not consumed, so the caller still sees an '&' or '|'
    // there and ends the command at it.
    if (length == 1 && !quoted && (IsBlank(c) || IsSpecial(c)))
      break;
    // Unlike in SplitWords the quotes are dropped, so that the result is the bare file name.
    if (length == 1 && c == '"')
      quoted = !quoted;
    else
      word.append(text, pos, length);
    pos += length;
  }
  return word;
}

}  // namespace

// Both sides are folded, so "PATH" and "path" find the entry "Path". The values are constants,
// DATE, TIME and RANDOM included, which keeps results repeatable.
std::optional<std::string> DefaultCmdVariable(const std::string& name) {
  const std::string folded = text::mbcs::FoldAscii(name);
  for (const DefaultVariable& variable : kDefaultVariables) {
    if (text::mbcs::FoldAscii(std::string(variable.name)) == folded)
      return std::string(variable.value);
  }
  return std::nullopt;
}

bool IsCmdInternalCommand(const std::string& word) {
  const std::string folded = text::mbcs::FoldAscii(word);
  for (const char* command : kInternalCommands) {
    if (folded == command)
      return true;
  }
  return false;
}

std::string ExpandCmdVariables(const text::CodePage& cp, const std::string& text,
                               const CmdVariables& variables, std::vector<CmdSpecial>* expanded) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = cp.CharLength(text, pos);
    if (length != 1 || text[pos] != '%') {
      out.append(text, pos, length);
      pos += length;
      continue;
    }
    // The name runs to the next percent sign, by characters.
    std::size_t close = pos + 1;
    while (close < text.size() && !(cp.CharLength(text, close) == 1 && text[close] == '%'))
      close += cp.CharLength(text, close);
    const std::string name = close < text.size() ? text.substr(pos + 1, close - pos - 1) : "";
    // Only the part before a colon is looked up: %TIME:~0,5% asks for TIME and is replaced by its
    // whole value. An empty name, from "%%" or from a sign that is never closed, counts as not
    // defined.
    const std::optional<std::string> value =
        name.empty() ? std::nullopt : variables(name.substr(0, name.find(':')));
    if (!value) {
      // Not defined: the text stays as written, and the second sign may
      // open another name.
      out += '%';
      ++pos;
      continue;
    }
    if (expanded != nullptr)
      expanded->push_back({CmdSpecial::Kind::kVariable, "%" + name + "%", *value});
    out += *value;
    // Scanning goes on behind the closing sign, so percent signs inside a value are not expanded
    // again.
    pos = close + 1;
  }
  return out;
}

CmdLine ParseCmdLine(const text::CodePage& cp, const std::string& line,
                     const CmdVariables& variables) {
  CmdLine parsed;
  // Expansion comes first, so an '&' or '>' that a variable's value brings in is parsed like one
  // typed in the line.
  const std::string text = ExpandCmdVariables(cp, line, variables, &parsed.specials);
  CmdCommand current;
  std::string words;  // the current command's text
  bool quoted = false;
  // Runs once at each join and once at the end, even for an empty command, so commands is one
  // longer than joins and joins[i] stands between commands i and i + 1.
  const auto finish = [&](const std::string& join) {
    current.text = TrimBlanks(words);
    current.words = SplitWords(cp, current.text);
    parsed.commands.push_back(std::move(current));
    current = CmdCommand();
    words.clear();
    if (!join.empty())
      parsed.joins.push_back(join);
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = cp.CharLength(text, pos);
    const char c = text[pos];
    // Inside quotes only the closing quote matters; '^', '&', '|', '<' and '>' are plain text
    // there.
    if (length != 1 || (quoted && c != '"')) {
      words.append(text, pos, length);
      pos += length;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      words += c;
      ++pos;
    } else if (c == '^') {
      const std::size_t next = pos + 1 < text.size() ? cp.CharLength(text, pos + 1) : 0;
      parsed.specials.push_back({CmdSpecial::Kind::kEscape, "^", text.substr(pos + 1, next)});
      if (next > 0) {
        // The escaped character goes straight into the text and is stepped over, so it neither
        // opens a quote nor ends the command here. A '^' at the very end escapes nothing and is
        // dropped.
        words.append(text, pos + 1, next);
        pos += 1 + next;
      } else {
        ++pos;
      }
    } else if (c == '|' || c == '&') {
      const bool doubled = pos + 1 < text.size() && text[pos + 1] == c;
      const std::string join = doubled ? std::string(2, c) : std::string(1, c);
      parsed.specials.push_back(
          {join == "|" ? CmdSpecial::Kind::kPipe : CmdSpecial::Kind::kSeparator, join, ""});
      pos += join.size();
      finish(join);
    } else if (c == '<' || c == '>') {
      std::string op(1, c);
      ++pos;
      if (c == '>' && pos < text.size() && text[pos] == '>') {
        op = ">>";
        ++pos;
      }
      // "2>": a handle number written right before it belongs to it.
      if (!words.empty() && words.back() >= '0' && words.back() <= '9' &&
          (words.size() == 1 || IsBlank(words[words.size() - 2]))) {
        // "echo a 2>f" gives the operator "2>" and leaves "echo a", while in "echo a2>f" the digit
        // follows a letter and stays in the text.
        op.insert(0, 1, words.back());
        words.pop_back();
      }
      const std::string file = ReadFileWord(cp, text, pos);
      parsed.specials.push_back({CmdSpecial::Kind::kRedirect, op, file});
      current.redirections.emplace_back(op, file);
    } else {
      words += c;
      ++pos;
    }
  }
  finish("");
  return parsed;
}

// Needs joins laid out as ParseCmdLine leaves them, since a "|" leads straight to the next command
// without a check on count. The callback may be handed a command with empty text.
std::uint32_t CmdLineExitCode(const CmdLine& line,
                              const std::function<std::uint32_t(const CmdCommand&)>& run) {
  // & binds loosest, then && and ||, then |: each pipeline gives its last
  // command's code.
  std::uint32_t code = 0;
  std::size_t index = 0;
  const std::size_t count = line.commands.size();
  while (index < count) {
    // One group up to the next "&".
    bool first = true;
    std::string chainJoin;
    while (index < count) {
      std::uint32_t pipeline = 0;
      // The first pipeline of a group runs whatever the group before it returned; later ones
      // depend on the code so far.
      const bool due = first || (chainJoin == "&&" ? code == 0 : code != 0);
      while (true) {
        if (due)
          pipeline = run(line.commands[index]);
        const std::string join = index < line.joins.size() ? line.joins[index] : "";
        // Moves on even when the pipeline is not due, so that all its commands are passed over
        // together.
        ++index;
        if (join != "|")
          break;
      }
      // A skipped pipeline leaves the code alone. In "a && b || c" with a returning 1, b is
      // skipped, the code stays 1, and so c runs and gives the result.
      if (due)
        code = pipeline;
      first = false;
      const std::string join = index - 1 < line.joins.size() ? line.joins[index - 1] : "";
      if (join != "&&" && join != "||")
        break;
      chainJoin = join;
    }
  }
  return code;
}

}  // namespace model
