/*
 * Turns a finished run's result and the recorder's notes into one JSON text, and puts such a text
 * on disk. ReportJson joins the text by hand, section by section, with strings going through
 * JsonString, or through Json::Text first where they are in the ANSI code page. File sizes, times
 * and hashes are read from the machine while the report is made, so it has to be called after the
 * run's last change. WriteReportFile then writes to a new file beside the target and moves it into
 * place, so the target's name never stands for a half-written report.
 */
#include "run/run_report.h"

#include <cstdio>
#include <map>

#include "platform/win_constants.h"
#include "run/install_receipt.h"
#include "run/package_digest.h"
#include "run/plain_file.h"
#include "text/log_text.h"

namespace run {
namespace {

constexpr char kUninstallValueVersion[] = "DisplayVersion";
constexpr char kUninstallValueFeature[] = "InstallFeature";
// The install folder as Ambrel and Corvenna read it.
constexpr const char* kUninstallFolderValues[] = {"InstallLocation", "InstallPath0"};

// A JSON string of UTF-8 text; a byte that is no UTF-8 would still be
// written, so the text comes from AnsiToUtf8 first.
std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters; as unsigned they are copied unchanged, which keeps UTF-8 sequences whole.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class Json {
 public:
  explicit Json(platform::Platform& os) : os_(os) {}
  // ANSI text of the machine as a JSON string; a text that does not convert
  // keeps only its ASCII, each other byte as U+FFFD.
  std::string Text(const std::string& ansi) {
    const platform::ErrorOr<std::string> utf8 = os_.AnsiToUtf8(ansi);
    if (utf8)
      return JsonString(*utf8);
    // Goes by bytes, not characters: the pair 0x83 0x41 comes out as U+FFFD followed by "A".
    // JsonString still escapes what is left.
    std::string ascii;
    for (const char c : ansi)
      ascii += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
    return JsonString(ascii);
  }
  std::string TextOrNull(const std::map<std::string, std::string>& values, const char* name) {
    // A value the run never read gives null, while one read as empty gives "", so the two can be
    // told apart.
    const auto found = values.find(name);
    return found == values.end() ? "null" : Text(found->second);
  }

 private:
  platform::Platform& os_;
};

std::string TypeName(std::uint32_t type) {
  switch (type) {
    case win::kRegSz:
      return "REG_SZ";
    case win::kRegExpandSz:
      return "REG_EXPAND_SZ";
    case win::kRegBinary:
      return "REG_BINARY";
    case win::kRegDword:
      return "REG_DWORD";
    case win::kRegMultiSz:
      return "REG_MULTI_SZ";
  }
  // A type without a name here appears as its decimal number, still inside a JSON string:
  // REG_QWORD gives "11".
  return std::to_string(type);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // The cast comes before the shift, since a negative char would give an index outside the
    // digits. The high half goes first: 0x0A gives "0a".
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

std::string ValueData(Json& json, const RecordedValue& value) {
  // A DWORD of any other length is not read as a number and ends as hex below.
  if (value.type == win::kRegDword && value.bytes.size() == 4) {
    std::uint32_t number = 0;
    // The lowest byte is stored first, so the loop runs from the last byte down: 10 27 00 00 gives
    // 0, 0, 0x27 and then 0x2710, written as the bare number 10000.
    for (int i = 3; i >= 0; --i)
      number = (number << 8) | static_cast<unsigned char>(value.bytes[i]);
    return std::to_string(number);
  }
  // Only the zeros at the end are cut. REG_MULTI_SZ is not handled here, as zeros part its
  // strings; it goes out as hex with the binary types.
  if (value.type == win::kRegSz || value.type == win::kRegExpandSz) {
    std::string text = value.bytes;
    while (!text.empty() && text.back() == '\0')
      text.pop_back();
    return json.Text(text);
  }
  return JsonString(Hex(value.bytes));
}

// The program's own folder, where the package lies: the run only reads it.
std::string ProgramFolder(platform::Platform& os) {
  // An empty result, on failure or without a backslash, makes FilesLeft skip nothing.
  const platform::ErrorOr<std::string> own = os.GetModuleFileNameNoBestFit(win::kMaxPath);
  if (!own)
    return std::string();
  const std::size_t slash = own->find_last_of('\\');
  // The backslash stays on, so that "C:\Pkg\" as a prefix does not also match files in "C:\Pkg2".
  return slash == std::string::npos ? std::string() : own->substr(0, slash + 1);
}

std::string FileJson(platform::Platform& os, Json& json, const RunRecorder::FileEntry& file) {
  // Attributes and hash are read independently: a file that cannot be hashed still has its size
  // and time, with null for the sha256 alone.
  const platform::ErrorOr<platform::FileAttributeData> data = os.GetFileAttributesExA(file.path);
  const platform::ErrorOr<std::string> sha = FileSha256(os, file.path);
  std::string out = "{\"path\":" + json.Text(file.path) + ",\"action\":\"" + file.action + "\"";
  out += ",\"size\":" + (data ? std::to_string(data->size) : std::string("null"));
  out += ",\"lastWriteTime\":" +
         (data ? "\"" + UtcTimeText(data->lastWriteTime) + "\"" : std::string("null"));
  out += ",\"sha256\":" + (sha ? "\"" + *sha + "\"" : std::string("null"));
  return out + "}";
}

}  // namespace

std::string ReportJson(platform::Platform& os, const ReportInput& input, RunRecorder& record) {
  Json json(os);
  // Used only for its id; the conversions go through os in Json::Text.
  const text::CodePage cp = os.GetAnsiCodePage();
  std::string out = "{\n";
  // Program, version and mode skip the ANSI conversion and so must come in as UTF-8 already.
  out += "  \"program\": " + JsonString(input.program) + ",\n";
  out += "  \"version\": " + JsonString(input.version) + ",\n";
  out += "  \"mode\": " + JsonString(input.mode) + ",\n";
  out += "  \"locale\": {\"systemLocale\": " + std::to_string(os.GetSystemDefaultLCID()) +
         ", \"uiLanguage\": " + std::to_string(os.GetThreadUILanguage()) +
         ", \"ansiCodePage\": " + std::to_string(cp.id()) + "},\n";

  const std::map<std::string, std::string>& host = record.hostValues();
  std::string folders;
  // Follows the order of the list of names, not that of the reads; a name that was not read is
  // left out, and with none the array is empty.
  for (const char* name : kUninstallFolderValues) {
    if (const auto found = host.find(name); found != host.end())
      folders += (folders.empty() ? "" : ", ") + json.Text(found->second);
  }
  out += "  \"host\": {\"productCode\": " +
         (record.productCode().empty() ? std::string("null") : json.Text(record.productCode())) +
         ", \"version\": " + json.TextOrNull(host, kUninstallValueVersion) +
         ", \"feature\": " + json.TextOrNull(host, kUninstallValueFeature) + ", \"folders\": [" +
         folders + "]},\n";

  std::string arguments;
  for (const std::string& argument : input.arguments)
    arguments += (arguments.empty() ? "" : ", ") + json.Text(argument);
  out += "  \"arguments\": [" + arguments + "],\n";

  const RunResult& result = input.result;
  out += "  \"outcome\": {\"exitCode\": " + std::to_string(result.exitCode) +
         ", \"name\": " + JsonString(result.name) +
         ", \"restart\": " + (result.restart ? "true" : "false") +
         ", \"cause\": " + json.Text(result.cause);
  // Present only when a count was set: a count of 0 is written, a run without one has no such
  // member.
  if (result.changes)
    out += ", \"changes\": " + std::to_string(*result.changes);
  out += "},\n";

  std::string files;
  // FilesLeft gives back a list of its own, so that the queries made for each file cannot alter
  // what is being walked.
  for (const RunRecorder::FileEntry& file : record.FilesLeft(ProgramFolder(os)))
    files += std::string(files.empty() ? "" : ",\n") + "    " + FileJson(os, json, file);
  out += "  \"files\": [" + (files.empty() ? "" : "\n" + files + "\n  ") + "],\n";

  std::string keys;
  for (const std::string& key : record.keysCreated())
    keys += (keys.empty() ? "" : ", ") + json.Text("HKEY_LOCAL_MACHINE\\" + key);
  out += "  \"keysCreated\": [" + keys + "],\n";

  std::string values;
  for (const RecordedValue& value : record.valuesWritten()) {
    values += std::string(values.empty() ? "" : ",\n") +
              "    {\"key\": " + json.Text("HKEY_LOCAL_MACHINE\\" + value.key) +
              ", \"name\": " + json.Text(value.name) +
              ", \"type\": " + JsonString(TypeName(value.type)) +
              ", \"data\": " + ValueData(json, value) + "}";
  }
  out += "  \"registryValues\": [" + (values.empty() ? "" : "\n" + values + "\n  ") + "]\n";
  return out + "}\n";
}

ReportWritten WriteReportFile(platform::Platform& os, const std::string& path,
                              const std::string& text) {
  // In the target's own folder, so that the move stays on one volume, and with the process id, so
  // that two runs do not meet: "r.json" in process 1234 gives "r.json.1234.new". The open asks for
  // delete access as well, since the failure paths delete the file through its handle, and shares
  // nothing while the text is written.
  const std::string beside = path + "." + std::to_string(os.GetCurrentProcessId()) + ".new";
  // A new name: an open that makes it cannot follow a link planted there.
  platform::ErrorOr<platform::UniqueKernelHandle> file = os.CreateFileA(
      beside, win::kGenericWrite | win::kDelete, 0, win::kCreateNew, win::kFileAttributeNormal);
  // Nothing was made, so nothing needs removing; a leftover of the same name ends here too, as
  // kCreateNew refuses it.
  if (!file)
    return {false, text::Quoted(beside) + " cannot be made: error " + std::to_string(file.error())};
  const std::string notPlain = NotPlainFileCause(os, file->get(), beside);
  if (!notPlain.empty()) {
    (void)DeleteWhenClosed(os, file->get(), beside);
    return {false, text::Quoted(beside) + " is not where it was asked for: " + notPlain};
  }
  const platform::Status written = os.WriteFile(file->get(), text);
  if (!written) {
    (void)DeleteWhenClosed(os, file->get(), beside);
    return {false, "the write failed: error " + std::to_string(written.error())};
  }
  // Closed before the move: the handle was opened without sharing, and while it is open Windows
  // refuses the rename.
  file->reset();
  // The move replaces whatever stands under the name, a link too, and
  // writes into none.
  const platform::Status moved = os.MoveFileExA(beside, path, win::kMovefileReplaceExisting);
  // The handle is gone by now, so the new file is removed by its name; whatever stood at the
  // target is not touched here.
  if (!moved) {
    (void)RemovePlainFile(os, beside);
    return {false, "it cannot take its name: error " + std::to_string(moved.error())};
  }
  return {true, std::string()};
}

}  // namespace run
