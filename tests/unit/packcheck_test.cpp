// packcheck on small package folders: one per finding, with the exact lines
// it prints; the project's own samples print nothing; and the outcome it
// predicts for a described host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/ambrel_messages.h"
#include "messages/corvenna_messages.h"
#include "packcheck/finding_catalog.h"
#include "packcheck/findings.h"
#include "packcheck/host_description.h"
#include "packcheck/json_text.h"
#include "packcheck/locale_table.h"
#include "packcheck/package_check.h"
#include "packcheck/prediction_text.h"
#include "packcheck/sarif_output.h"
#include "run/string_table_entry.h"
#include "run/switch_help.h"

namespace fs = std::filesystem;

namespace {

// PACKCHECK_SOURCE_DIR must be defined by the build as a string literal, the root of the source
// tree. Fixtures and examples are read in place, so the tests need that tree when they run; a test
// that has to change a package builds or copies one below the temporary folder.
const fs::path kFixtures = fs::path(PACKCHECK_SOURCE_DIR) / "tests" / "packcheck" / "fixtures";
const fs::path kExamples = fs::path(PACKCHECK_SOURCE_DIR) / "examples";

// The lines packcheck prints for `shown` (the folder as given to it); with
// a host, `hostText` is the description it was given.
std::vector<std::string> Lines(const fs::path& folder, const std::string& shown,
                               const packcheck::CheckOptions& options = {},
                               const std::string& hostText = "") {
  // Findings come first and predictions after them, both in the report's order. An expected list
  // is compared as a whole, so where a host is given its host-outcome line must stand last.
  std::vector<std::string> lines;
  const packcheck::CheckReport report = packcheck::CheckPackage(folder, options);
  for (const packcheck::Finding& finding : report.findings)
    lines.push_back(packcheck::FormatFinding(shown, finding));
  for (const packcheck::Prediction& prediction : report.predictions)
    lines.push_back(packcheck::PredictionLine(shown, prediction, hostText));
  return lines;
}

// One package with the options it is checked with and the whole output expected. An empty list of
// lines is an expectation too: the package must print nothing. A null host and an args without a
// value mean that the option was not given, which for args is not the same as an empty list.
struct FixtureCase {
  const char* fixture;  // a folder of the fixtures, or a path below one
  std::vector<std::string> lines;
  const char* host = nullptr;                                   // --host
  std::optional<std::vector<std::string>> args = std::nullopt;  // --args
};

// An install folder of 237 bytes: the pack's 23 bytes below SRC make 260.
const std::string kLongFolder = "C:\\" + std::string(233, 'T') + "\\";
// kFixtureCases keeps the pointer that c_str() gives for this string, so the string must be
// defined before the table and stay unchanged as long as the table is used. The same holds for
// kLongStartHost.
const std::string kLongFolderHost = "folder=" + kLongFolder;
// The file of the fixture src-source-path-long below SRC.
const std::string kDeepPack = std::string(100, 'a') + "/" + std::string(130, 'b') + ".txt";
// The name has 235 bytes: 100 + 1 + 130 + 4. Below C:\src-source-path-long\SRC\, 28 bytes, that
// makes the 263 of the fixture's first line, and below the typical install folder, 40 bytes, the
// 275 of its second.
const std::string kDeepPackWindows = std::string(100, 'a') + "\\" + std::string(130, 'b') + ".txt";
// A start folder of 240 bytes: the package's own path runs past 259.
const std::string kLongStart = "C:\\" + std::string(236, 'S') + "\\";
const std::string kLongStartHost = "version=3.5.0,feature=Full,start=" + kLongStart;

// Three tests read this table: one compares the output of each row, one counts the rows against
// the folders on disk, and one looks for a line of every finding code. A new fixture folder
// therefore needs a row, and a new code needs a line here or a place in kBuiltOnlyCodes. The texts
// are compared whole, so a message reworded in packcheck must be reworded here as well.
const FixtureCase kFixtureCases[] = {
    {"addvek-value",
     {
         "addvek-value/Tessaly.ini:4: error: AddVEK 'yes' creates no key: only exactly 1 asks for "
         "the key Vek; write 0 or 1 [addvek-value]",
     }},
    {"clean-addon", {}},
    {"clean-langpack", {}},
    // A batch file's own exit code decides the prediction.
    {"command-exit-code", {}},
    // A command of the host's own install folder: taken to be there.
    {"command-host-file", {}},
    // Listed with their dots and blanks, as Windows lists them: the copy fails.
    {"src-name-changed",
     {"src-name-changed/SRC/data.: error: the folder's name ends in a dot or a blank, which "
      "Windows drops from a name, so it names another file: Corvenna does not copy it (exit 4); "
      "rename it [src-name-changed]",
      "src-name-changed/SRC/notes : error: the file's name ends in a dot or a blank, which "
      "Windows drops from a name, so it names another file: Corvenna does not copy it (exit 4); "
      "rename it [src-name-changed]",
      "src-name-changed/SRC/readme.: error: the file's name ends in a dot or a blank, which "
      "Windows drops from a name, so it names another file: Corvenna does not copy it (exit 4); "
      "rename it [src-name-changed]",
      "src-name-changed: note: on the host version=3.5.0,feature=Full: Corvenna ends with "
      "exit code 4 and shows \"It failed in the copy of the model data. \" "
      "[host-outcome]"},
     "version=3.5.0,feature=Full"},
    {"src-source-path-long",
     {"src-source-path-long/SRC/" + kDeepPack +
          ": error: read from C:\\src-source-path-long\\SRC\\" + kDeepPackWindows +
          ", a path of 263 bytes: longer than 260, so Corvenna cannot copy it (exit 4); use a "
          "shorter package folder name or start folder, or shorter paths below SRC "
          "[src-source-path-long]",
      "src-source-path-long/SRC/" + kDeepPack +
          ": warning: installed as C:\\Program Files (x86)\\Velmora\\Tarnwick\\" +
          kDeepPackWindows +
          ", a path of 275 bytes: longer than 259, so the copy fails on Windows (exit 3 or 4; "
          "Wine copies such a file); keep the paths below SRC shorter [src-path-long]"}},
    // The program in the folder runs, whichever settings file lies beside it.
    {"program-mismatch",
     {"program-mismatch/Corvenna.exe: error: Corvenna.exe lies beside Ambrel.ini, which only "
      "Ambrel reads: Corvenna runs here, reads Tessaly.ini and SRC and finds neither; ship "
      "Ambrel.exe with an add-on [program-mismatch]"}},
    {"program-mismatch-ambrel",
     {"program-mismatch-ambrel/Ambrel.exe: error: Ambrel.exe lies beside Tessaly.ini, which only "
      "Corvenna reads: Ambrel runs here, finds no Ambrel.ini and refuses every system (exit 1); "
      "ship Corvenna.exe with a language pack [program-mismatch]"}},
    // Read as the profile calls read them, these install: nothing to report.
    {"cr-line-ends", {}},
    {"args-comma",
     {
         "args-comma: error: argument '1041,1033' is one locale number to Corvenna and never "
         "matches, so the pack is refused on every system (exit 8); give the numbers as arguments "
         "of their own, separated by blanks [args-comma]",
     },
     nullptr,
     std::vector<std::string>{"1041,1033"}},
    {"args-ignored",
     {"args-ignored: warning: argument '/Q' changes nothing: Ambrel runs as without it (letter "
      "case counts): write /q [args-ignored]"},
     nullptr,
     std::vector<std::string>{"/Q"}},
    {"args-switch-malformed",
     {"args-switch-malformed: error: argument '/restartexitcode=-1' is refused: N is a decimal "
      "number from 0 to 2147483647; the run ends with 1639 before anything is done "
      "[args-switch-malformed]"},
     nullptr,
     std::vector<std::string>{"/restartexitcode=-1", "1033"}},
    {"host-outcome",
     {
         "host-outcome: note: on the host version=3.5.0,feature=Full: Ambrel ends with exit code 0 "
         "and shows \"Installation complete.\", provided that every command that starts ends with "
         "0 (a batch file of the package with the code of its one exit), and the host's Prop "
         "folder takes the driver file [host-outcome]",
     },
     "version=3.5.0,feature=Full"},
    {"link-not-followed",
     {
         "link-not-followed/SRC/Lang/ja-JP/settings.ini: warning: a link or junction: packcheck "
         "does not follow it and checks nothing below it, while Corvenna copies what it points to "
         "(a link back into the package repeats until the paths run past 259 bytes); ship the "
         "files themselves [link-not-followed]",
     }},
    {"package-folder-name/\u30a2\u30c9\u30aa\u30f3",
     {
         "package-folder-name/\u30a2\u30c9\u30aa\u30f3: error: the package folder's name holds "
         "U+30A2 '\u30a2', U+30C9 '\u30c9', U+30AA '\u30aa', U+30F3 '\u30f3', which code page "
         "1252 cannot hold: the programs cannot read their own folder there (Ambrel exit 3, "
         "Corvenna exit 6); name the folder in ASCII [package-folder-name]",
         "package-folder-name/\u30a2\u30c9\u30aa\u30f3: note: on the host "
         "version=3.5.0,feature=Full: Ambrel ends with exit code 3 and shows \"Error:Installation "
         "failed.\", provided that every command that starts ends with 0 (a batch file of the "
         "package with the code of its one exit), and the host's Prop "
         "folder takes the driver file [host-outcome]",
     },
     "version=3.5.0,feature=Full"},
    {"package-path-too-long",
     {
         "package-path-too-long: error: in " + kLongStart +
             " the package's own path is 274 bytes long, beyond the 259 of the ANSI calls: the "
             "programs cannot read their own folder there (Ambrel exit 3, Corvenna exit 6); use "
             "a shorter folder name or start folder [package-path-too-long]",
         "package-path-too-long: note: on the host " + kLongStartHost +
             ": Ambrel ends with exit code 3 and shows \"Error:Installation failed.\", provided "
             "that every command that starts ends with 0 (a batch file of the package with the "
             "code "
             "of its one exit), and the host's Prop folder takes the "
             "driver file [host-outcome]",
     },
     kLongStartHost.c_str()},
    // A path that is a file, not a folder.
    {"no-folder/package", {"no-folder/package: error: no such folder [no-folder]"}},
    {"src-path-long",
     {
         "src-path-long/SRC/Lang/ja-JP/language.ini: warning: installed as " + kLongFolder +
             "Lang\\ja-JP\\language.ini, a path of 260 bytes: longer than 259, so the copy fails "
             "on Windows (exit 3 or 4; Wine copies such a file); keep the paths below SRC "
             "shorter [src-path-long]",
         "src-path-long: note: on the host " + kLongFolderHost +
             ": Corvenna ends with exit code 4 and shows \"It failed in the copy of the model "
             "data. "
             "\" [host-outcome]",
     },
     kLongFolderHost.c_str()},
    {"section-name-blank", {}},
    {"command-bar-blanks", {}},
    {"command-quoted-whole", {}},
    // cmd.exe parses a batch command's line: each of its special characters.
    {"cmd-escape",
     {
         "cmd-escape/Ambrel.ini:7: warning: the parameters hold an unquoted '^': cmd.exe drops it "
         "and takes the next character as it is, so the script does not get the text as written; "
         "put the text in quotes [cmd-escape]",
     }},
    {"cmd-pipe",
     {
         "cmd-pipe/Ambrel.ini:7: error: the parameters hold an unquoted '|': cmd.exe takes it as a "
         "pipe, passes the script's output to 'b' as a command of its own (no such program: exit "
         "9009) and ends with that command's code, so Ambrel ends with exit 3; under Wine a "
         "CMD*.tmp file may stay in the temporary folder; put the text in quotes (\"a|b\") or "
         "write ^| to pass it on [cmd-pipe]",
     }},
    {"cmd-redirect",
     {
         "cmd-redirect/Ambrel.ini:7: warning: the parameters hold an unquoted '>': cmd.exe writes "
         "the script's output into '3', a file left on the machine, instead of passing the text "
         "on; put the text in quotes (\"a>b\") or write ^> to pass it on [cmd-redirect]",
     }},
    {"cmd-separator",
     {
         "cmd-separator/Ambrel.ini:7: error: the parameters hold an unquoted '&': cmd.exe ends the "
         "script's command there and runs 'slow' as a command of its own, and the command ends "
         "with the code that one ends with (9009 where it names no program: Ambrel ends with exit "
         "3); put the text in quotes (\"a&b\") or write ^& to pass it on [cmd-separator]",
     }},
    {"cmd-variable",
     {
         "cmd-variable/Ambrel.ini:7: warning: %OS% in the parameters is a variable cmd.exe "
         "replaces with its value (Windows_NT on a typical system), in quotes too, so the script "
         "gets the value and not the text; where the text is meant, write it without the percent "
         "signs [cmd-variable]",
     }},
    // A batch file in a folder that names a variable starts from that folder:
    // nothing to report.
    {"cmd-variable-in-path", {}},
    {"code-page",
     {
         "code-page/Ambrel.ini:8: error: the value of ExcecuteFile01 holds U+00FC 'ü', U+00DF 'ß', "
         "which code page 932 (Japanese) cannot hold: on such a system that command cannot start "
         "(exit 3) [code-page]",
     }},
    {"command-after-end",
     {
         "command-after-end/Ambrel.ini:8: warning: ExcecuteFile02 is never run: the list ends with "
         "END in ExcecuteFile01 [command-after-end]",
     }},
    {"command-bar-missing",
     {
         "command-bar-missing/Ambrel.ini:7: error: the file part \"setup.cmd\" /s holds the "
         "parameters too: the '|' between the file and its parameters is missing, so no such file "
         "is found and Ambrel ends with exit 3; write setup.cmd|/s [command-bar-missing]",
     }},
    {"command-bar-missing-unquoted",
     {
         "command-bar-missing-unquoted/Ambrel.ini:7: error: the file part install.cmd "
         "\"<TargetDir>\" holds the parameters too: the '|' between the file and its parameters is "
         "missing, so no such file is found and Ambrel ends with exit 3; write "
         "install.cmd|\"<TargetDir>\" [command-bar-missing]",
     }},
    {"command-empty",
     {
         "command-empty/Ambrel.ini:7: error: ExcecuteFile01 is empty: the list stops here and "
         "Ambrel ends with exit 3; write END to end the list [command-empty]",
     }},
    {"command-end-case",
     {
         "command-end-case/Ambrel.ini:8: error: 'end' is not the marker END (letter case counts): "
         "Ambrel runs it as a command, which cannot start, and ends with exit 3 [command-end-case]",
     }},
    {"command-file-association",
     {
         "command-file-association/Ambrel.ini:7: warning: tools\\setup.py is a .py file, which "
         "needs a program Windows does not bring: where none is registered for it the start fails "
         "and Ambrel ends with exit 3; start it from a .cmd file with its program named, or "
         "describe the host with --host open.py=PROGRAM [command-file-association]",
     }},
    {"command-file-missing",
     {
         "command-file-missing/Ambrel.ini:7: error: setup.exe is not in the package: the command "
         "cannot start and Ambrel ends with exit 3 [command-file-missing]",
     }},
    {"command-file-type",
     {
         // Windows' default for .ps1 is to edit it: the script never runs.
         "command-file-type/Ambrel.ini:7: error: tools\\kit.ps1 is opened, not run: Windows opens "
         "a .ps1 file in notepad.exe, and Ambrel waits until it is closed (where no program is "
         "registered for .ps1, as under Wine, the start fails and Ambrel ends with exit 3); start "
         "it from a .cmd file [command-file-type]",
     }},
    {"command-gap",
     {
         "command-gap/Ambrel.ini:8: error: ExcecuteFile03 is never run: the list ends at the "
         "missing ExcecuteFile02 [command-gap]",
     }},
    {"command-key-spelling",
     {
         "command-key-spelling/Ambrel.ini:7: error: ExecuteFile01 is not read: Ambrel reads the "
         "spelling ExcecuteFile01 (Exc-e-cute), so this command never runs [command-key-spelling]",
     }},
    {"command-msi-restart",
     {
         "command-msi-restart/Ambrel.ini:7: warning: Windows Installer without /norestart may "
         "restart the system (exit 1641), and Ambrel takes an exit code other than 0 as failure "
         "(exit 3); add /norestart [command-msi-restart]",
     }},
    {"command-number",
     {
         "command-number/Ambrel.ini:7: warning: ExcecuteFile1 is not read: the entries are "
         "numbered with two digits, ExcecuteFile01 to ExcecuteFile99 [command-number]",
     }},
    {"command-parent-folder",
     {
         "command-parent-folder/Ambrel.ini:7: warning: ..\\tools\\first.cmd reaches out of the "
         "package folder with '..': it is found only where the package lies beside what it names "
         "[command-parent-folder]",
     }},
    // Quotes around the whole value are dropped, one stays on the name: the
    // shell still starts the program.
    {"command-quote-left",
     {
         "command-quote-left/Ambrel.ini:7: warning: the profile call drops the quotes around the "
         "whole value, which leaves the file part tool1.exe\" with a quote at its end: the shell "
         "still starts tool1.exe, by chance; quote the parameters only, not the file: write "
         "tool1.exe|\"<TargetDir>\" [command-quoted-file]",
     }},
    {"command-quoted-file",
     {
         "command-quoted-file/Ambrel.ini:7: error: the file part \"Setup Files\\kit.cmd\" holds "
         "quotes, which become part of the file name: the file is never found and Ambrel ends with "
         "exit 3; write it without quotes (blanks in it need none) [command-quoted-file]",
     }},
    {"command-quotes",
     {
         "command-quotes/Ambrel.ini:7: error: the parameters '/dir \"<TargetDir>\\Data' have "
         "unbalanced quotes: the program reads everything from the lone quote on as one argument, "
         "so it is not given what was meant; close the quote [command-quotes]",
     }},
    // The shell starts a .vbs through its registered program, wscript.exe.
    {"command-restart", {}},
    {"command-registered-program", {}},
    {"driver-in-subfolder",
     {
         "driver-in-subfolder/drivers/drv.sys: warning: the driver file lies in a sub-folder: "
         "Ambrel deploys only a .sys file beside itself, so no driver is deployed "
         "[driver-in-subfolder]",
     }},
    {"duplicate-key",
     {
         "duplicate-key/Ambrel.ini:8: warning: LocaleID is given again: only the first, on line 2, "
         "is read [duplicate-key]",
     }},
    {"duplicate-section",
     {
         "duplicate-section/Ambrel.ini:8: warning: a second [Product] section: its keys are not "
         "read, the first section of a name (line 1) wins [duplicate-section]",
         "duplicate-section/Ambrel.ini:9: warning: LocaleID lies outside [Product] (in the second "
         "[Product]) and is not read [key-outside-section]",
     }},
    {"feature-case",
     {
         "feature-case/Ambrel.ini:4: error: TargetFeature 'full' differs from the feature Full "
         "only in letter case: the comparison counts case, so a host with Full is refused (exit 5) "
         "[feature-case]",
     }},
    {"feature-list",
     {
         "feature-list/Ambrel.ini:4: error: TargetFeature 'Full,Lite' is compared as one text with "
         "the host's InstallFeature, not as a list: no host has that feature (exit 5) "
         "[feature-list]",
     }},
    {"feature-missing",
     {
         "feature-missing/Ambrel.ini:1: error: no TargetFeature: Ambrel refuses the add-on on "
         "every system (exit 5); write TargetFeature= to accept any feature [feature-missing]",
     }},
    {"inline-comment",
     {
         "inline-comment/Ambrel.ini:2: warning: ';' begins a comment only at the start of a line: "
         "the value of LocaleID is all of '1041,1033 ; ja, en' [inline-comment]",
         "inline-comment/Ambrel.ini:2: error: locale item '1033 ; ja' is not a decimal locale "
         "number such as 1041: it never matches [locale-not-number]",
         "inline-comment/Ambrel.ini:2: error: locale item ' en' is not a decimal locale number "
         "such as 1041: it never matches [locale-not-number]",
     }},
    {"key-outside-section",
     {
         "key-outside-section/Ambrel.ini:1: error: LocaleID lies outside [Product] (before any "
         "section) and is not read [key-outside-section]",
         "key-outside-section/Ambrel.ini:2: error: no LocaleID: Ambrel refuses the add-on on every "
         "system (exit 1); write LocaleID= to accept every locale, or list the locale numbers "
         "[locale-missing]",
     }},
    {"langpack-product-missing",
     {
         "langpack-product-missing/Tessaly.ini:2: error: ProductGUID is empty: Corvenna looks for "
         "the host under the Uninstall key itself and finds none (exit 2); leave the key out to "
         "use Tarnwick's code [product-missing]",
     }},
    {"langpack-product-not-guid",
     {
         "langpack-product-not-guid/Tessaly.ini:2: error: ProductGUID 'Tarnwick' is not a braced "
         "GUID such as {5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}: no uninstall entry has that name "
         "(exit 2) [product-not-guid]",
     }},
    {"locale-1034",
     {
         "locale-1034/Ambrel.ini:2: warning: locale item 1034 (Spanish, traditional sort) never "
         "matches: a system with it is matched as 3082; write 3082 [locale-1034]",
     }},
    {"locale-blank",
     {
         "locale-blank/Ambrel.ini:2: error: locale item ' 1033' has a blank in it: it is compared "
         "as written with the system's locale number, so it never matches; write 1033 without "
         "blanks [locale-blank]",
     }},
    {"locale-hexadecimal",
     {
         "locale-hexadecimal/Ambrel.ini:2: error: locale item '0409' has a leading zero: it never "
         "matches; 0409 is the hexadecimal form of 1033 (English (US)): write 1033 "
         "[locale-leading-zero]",
         "locale-hexadecimal/Ambrel.ini:2: error: locale item '0411' has a leading zero: it never "
         "matches; 0411 is the hexadecimal form of 1041 (Japanese): write 1041 "
         "[locale-leading-zero]",
     }},
    {"locale-leading-zero",
     {
         "locale-leading-zero/Ambrel.ini:2: error: locale item '01033' has a leading zero: it "
         "never matches; write 1033 [locale-leading-zero]",
     }},
    {"locale-missing",
     {
         "locale-missing/Ambrel.ini:1: error: no LocaleID: Ambrel refuses the add-on on every "
         "system (exit 1); write LocaleID= to accept every locale, or list the locale numbers "
         "[locale-missing]",
     }},
    {"locale-not-number",
     {
         "locale-not-number/Ambrel.ini:2: error: locale item '0x409' is not a decimal locale "
         "number such as 1041: it never matches [locale-not-number]",
     }},
    {"locale-separator",
     {
         "locale-separator/Ambrel.ini:2: error: locale item '1033;1041' is not a decimal locale "
         "number such as 1041: it never matches; the items of the list are separated by commas: "
         "write 1033,1041 [locale-not-number]",
     }},
    // Every id Windows knows passes (1025, 1050); the table comes once.
    {"locale-unknown",
     {
         "locale-unknown/Ambrel.ini:2: warning: locale item 9999 is not a Windows locale id: no "
         "system has it, so it never matches [locale-unknown]",
         "locale-unknown/Ambrel.ini:2: warning: locale item 8888 is not a Windows locale id: no "
         "system has it, so it never matches [locale-unknown]",
         "locale-unknown: note: the locale ids Windows knows: " + packcheck::KnownLocaleList() +
             " [locale-known-ids]",
     }},
    {"misnamed-ambrel",
     {
         "misnamed-ambrel/Ambrel.ini.txt: error: this file is not read: Ambrel reads only "
         "Ambrel.ini, and without it refuses the add-on on every system (exit 1); rename it to "
         "Ambrel.ini [misnamed-file]",
     }},
    {"misnamed-tessaly",
     {
         "misnamed-tessaly/Corvenna.ini: error: this file is not read: Corvenna reads only "
         "Tessaly.ini, and without it takes the defaults (no updater option, no Vek key); rename "
         "it to Tessaly.ini [misnamed-file]",
     }},
    {"no-definition-file",
     {
         "no-definition-file: error: neither Ambrel.ini nor Tessaly.ini is here: this is no add-on "
         "package and no language pack [no-definition-file]",
     }},
    {"no-driver",
     {
         "no-driver: note: no .sys file beside Ambrel.ini: no driver file is deployed [no-driver]",
     }},
    {"no-equals",
     {
         "no-equals/Ambrel.ini:2: warning: 'LocaleID' has no '=': it reads as a missing key, and "
         "the program takes the default [no-equals]",
         "no-equals/Ambrel.ini:2: error: no LocaleID: Ambrel refuses the add-on on every system "
         "(exit 1); write LocaleID= to accept every locale, or list the locale numbers "
         "[locale-missing]",
     }},
    {"no-product-section",
     {
         // One line split over three literals, no comma missing.
         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
         "no-product-section/Ambrel.ini:1: error: section [Products] is not read: the program "
         "reads only [Product], so every key takes its default and the add-on is refused on every "
         "system (exit 1) [no-product-section]",
         "no-product-section/Ambrel.ini:2: error: LocaleID lies outside [Product] (in [Products]) "
         "and is not read [key-outside-section]",
         "no-product-section/Ambrel.ini:3: error: ProductGUID lies outside [Product] (in "
         "[Products]) and is not read [key-outside-section]",
         "no-product-section/Ambrel.ini:4: error: TargetFeature lies outside [Product] (in "
         "[Products]) and is not read [key-outside-section]",
         "no-product-section/Ambrel.ini:5: error: TargetVersion_Min lies outside [Product] (in "
         "[Products]) and is not read [key-outside-section]",
         "no-product-section/Ambrel.ini:6: error: TargetVersion_Max lies outside [Product] (in "
         "[Products]) and is not read [key-outside-section]",
         "no-product-section/Ambrel.ini:7: error: ExcecuteFile01 lies outside [Product] (in "
         "[Products]) and is not read [key-outside-section]",
     }},
    {"option-quotes",
     {
         "option-quotes/Tessaly.ini:3: error: Nordane_Option '\"/lang ja-JP' has unbalanced "
         "quotes: the updater reads everything from the lone quote on as one argument "
         "[option-quotes]",
     }},
    {"placeholder-case",
     {
         "placeholder-case/Ambrel.ini:7: error: <targetdir> is not replaced: placeholders count "
         "letter case; write <TargetDir> [placeholder-case]",
     }},
    {"placeholder-unknown",
     {
         "placeholder-unknown/Ambrel.ini:7: warning: <InstallDir> is not a placeholder and is "
         "passed on as written; the placeholders are <TargetDir> and <Share> [placeholder-unknown]",
     }},
    {"placeholder-unquoted",
     {
         "placeholder-unquoted/Ambrel.ini:7: warning: <TargetDir> in the parameters stands outside "
         "quotes: install folders have blanks (C:\\Program Files (x86)\\...), so the program gets "
         "the folder in pieces; write \"<TargetDir>\" [placeholder-unquoted]",
     }},
    {"product-missing",
     {
         "product-missing/Ambrel.ini:1: error: no ProductGUID: Ambrel finds no installed product "
         "and refuses the add-on (exit 2) [product-missing]",
     }},
    {"product-not-guid",
     {
         "product-not-guid/Ambrel.ini:3: error: ProductGUID '5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E' "
         "is not a braced GUID such as {5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}: no uninstall entry "
         "has that name, so the add-on is refused (exit 2) [product-not-guid]",
     }},
    // The plain output keeps the file's bytes (Shift_JIS here).
    // A Japanese file name in a Shift_JIS file, an en dash (0x96) in a
    // Windows-1252 one: each names the package's own file.
    {"shift-jis-command",
     {
         "shift-jis-command: note: no .sys file beside Ambrel.ini: no driver file is deployed "
         "[no-driver]",
     }},
    {"cp1252-en-dash",
     {
         "cp1252-en-dash: note: no .sys file beside Ambrel.ini: no driver file is deployed "
         "[no-driver]",
     }},
    {"lf-after-lead-byte",
     {
         "lf-after-lead-byte: note: no .sys file beside Ambrel.ini: no driver file is deployed "
         "[no-driver]",
         "lf-after-lead-byte/Ambrel.ini: warning: the file is UTF-8 without a byte-order mark: the "
         "programs read its bytes in the system's ANSI code page, so text beyond ASCII arrives "
         "garbled; save the file as UTF-16 LE with its byte-order mark, which every Windows "
         "version reads alike, or keep it to ASCII [utf8-without-bom]",
         "lf-after-lead-byte/Ambrel.ini:1: error: line 1 ends in a byte that code page 932 "
         "(Japanese) reads as the first of two: the line end becomes its second byte and line 2 "
         "joins this one; on such a system the program loses LocaleID, ProductGUID, "
         "TargetFeature, TargetVersion_Min, TargetVersion_Max, ExcecuteFile01; save the file as "
         "UTF-16 LE with its byte-order mark, which every Windows version reads alike, or keep "
         "it to ASCII [line-end-after-lead-byte]",
     }},
    {"shift-jis-text",
     {
         "shift-jis-text/Ambrel.ini:3: error: ProductGUID '\x90\xBB\x95i\x85@' is not a braced "
         "GUID such as {5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}: no uninstall entry has that name, "
         "so the add-on is refused (exit 2) [product-not-guid]",
     }},
    {"product-near-tarnwick",
     {
         "product-near-tarnwick/Ambrel.ini:3: error: ProductGUID "
         "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5F} is one digit off Tarnwick's product code "
         "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}: no uninstall entry has that name, so Ambrel "
         "finds no installed Tarnwick (exit 2); write {5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E} "
         "[product-near-tarnwick]",
     }},
    {"product-not-tarnwick",
     {
         "product-not-tarnwick/Ambrel.ini:3: note: ProductGUID "
         "{00000000-1111-2222-3333-444444444444} is not Tarnwick's product code "
         "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E} [product-not-tarnwick]",
     }},
    {"several-drivers",
     {
         "several-drivers/b.sys: warning: 2 .sys files: Ambrel deploys only a.sys, the first in "
         "listing order; not deployed: b.sys [several-drivers]",
     }},
    {"src-over-host",
     {
         "src-over-host/SRC/Prop: error: a file where the host has its folder Prop: the copy "
         "cannot put one over the other, so Corvenna ends with exit 4; put the files for Prop "
         "into the folder SRC\\Prop [src-over-host]",
     }},
    {"src-missing",
     {
         "src-missing: warning: no folder SRC beside Tessaly.ini: the pack installs nothing "
         "[src-missing]",
     }},
    {"tessaly-in-src",
     {
         "tessaly-in-src/SRC/Tessaly.ini: error: Tessaly.ini lies in SRC: Corvenna reads it only "
         "beside itself, so it takes the defaults (no updater option, no Vek key) and copies this "
         "file into the install folder; move it beside SRC [tessaly-in-src]",
     }},
    {"tessaly-missing",
     {
         "tessaly-missing: warning: no Tessaly.ini beside SRC: Corvenna installs with the defaults "
         "(Tarnwick's product code, no updater option, no Vek key); write one to set them "
         "[tessaly-missing]",
     }},
    {"unknown-key",
     {
         "unknown-key/Ambrel.ini:1: error: no TargetFeature: Ambrel refuses the add-on on every "
         "system (exit 5); write TargetFeature= to accept any feature [feature-missing]",
         "unknown-key/Ambrel.ini:7: warning: unknown key TargetFeatur: it is not read; did you "
         "mean TargetFeature? [unknown-key]",
     }},
    {"utf16-clean", {}},
    {"utf8-bom",
     {
         "utf8-bom/Ambrel.ini:1: warning: the file begins with a UTF-8 byte-order mark: Wine skips "
         "it, but Windows versions that do not know the mark read it as part of line 1, so what "
         "stands there is not found; save the file as UTF-16 LE with its byte-order mark, which "
         "every Windows version reads alike, or keep it to ASCII [utf8-bom]",
     }},
    {"utf8-without-bom",
     {
         "utf8-without-bom/Ambrel.ini: warning: the file is UTF-8 without a byte-order mark: the "
         "programs read its bytes in the system's ANSI code page, so text beyond ASCII arrives "
         "garbled; save the file as UTF-16 LE with its byte-order mark, which every Windows "
         "version reads alike, or keep it to ASCII [utf8-without-bom]",
         "utf8-without-bom/Ambrel.ini:7: error: the value of ExcecuteFile01 holds U+00FC 'ü', "
         "U+00DF 'ß', which code page 932 (Japanese) cannot hold: on such a system the program "
         "reads '?' in its place [code-page]",
     }},
    {"value-too-long",
     {
         "value-too-long/Ambrel.ini:2: error: the value of LocaleID is 304 bytes long; the program "
         "keeps only the first 255, the rest from '1041,1041,1041,1041,' on is lost "
         "[value-too-long]",
     }},
    {"version-comma",
     {
         "version-comma/Ambrel.ini:6: warning: part '3,9' of TargetVersion_Max 3,9 is not a plain "
         "number: only the digits at its start count (2a counts as 2, beta as 0); the parts are "
         "separated by dots: write 3.9 [version-text]",
     }},
    {"version-leading-zero",
     {
         "version-leading-zero/Ambrel.ini:5: warning: part '01' of TargetVersion_Min 3.01 has a "
         "leading zero: parts compare as numbers, so 01 counts as 1; write it without "
         "[version-leading-zero]",
     }},
    {"version-max-patch",
     {
         "version-max-patch/Ambrel.ini:6: warning: TargetVersion_Max 3.2 shuts out its own patch "
         "releases: 3.2.1 counts as later than 3.2 (exit 7); write 3.2.99 (or the last patch "
         "release) to accept them [version-max-patch]",
     }},
    {"version-max-text",
     {
         "version-max-text/Ambrel.ini:6: warning: part 'x' of TargetVersion_Max 3.x is not a plain "
         "number: only the digits at its start count (2a counts as 2, beta as 0) [version-text]",
     }},
    {"version-missing",
     {
         "version-missing/Ambrel.ini:1: error: no TargetVersion_Min: Ambrel refuses the add-on on "
         "every system (exit 6); write TargetVersion_Min= for no lower limit [version-missing]",
     }},
    {"version-range-empty",
     {
         "version-range-empty/Ambrel.ini:5: error: TargetVersion_Min 4.0.0 is later than "
         "TargetVersion_Max 3.0.0: no installed version is accepted [version-range-empty]",
     }},
    {"version-text",
     {
         "version-text/Ambrel.ini:6: warning: part 'x' of TargetVersion_Max 3.9.x is not a plain "
         "number: only the digits at its start count (2a counts as 2, beta as 0) [version-text]",
     }},
};

// The lists are compared as wholes, so an extra, a missing or a reordered line fails. A mismatch
// does not stop the loop, and the trace names the fixture it belongs to.
TEST(PackcheckFixtures, EachPrintsExactlyItsLines) {
  for (const FixtureCase& c : kFixtureCases) {
    SCOPED_TRACE(c.fixture);
    packcheck::CheckOptions options;
    if (c.host) {
      std::string error;
      options.host = packcheck::ParseHostDescription(c.host, error);
      // A host text that does not parse ends the test here with the parser's own message; without
      // the assert the row would run as if no host had been given.
      ASSERT_TRUE(options.host) << error;
    }
    options.args = c.args;
    // The fixture's path is both the folder to read and the name the lines begin with. The host
    // text must not be passed on as a null pointer, from which no std::string can be made, hence
    // the empty text for a row without a host.
    EXPECT_EQ(c.lines, Lines(kFixtures / c.fixture, c.fixture, options, c.host ? c.host : ""));
  }
}

TEST(PackcheckFixtures, EveryFixtureIsInTheTable) {
  std::size_t folders = 0;
  // Counts the folders directly below the fixtures folder; a plain file there adds 0. Only the
  // numbers are compared, so the test relies on one row for each folder, also where the row names
  // a path below it, as no-folder/package does.
  for (const fs::directory_entry& entry : fs::directory_iterator(kFixtures))
    folders += entry.is_directory();
  EXPECT_EQ(std::size(kFixtureCases), folders);
}

// Packages git cannot hold, made by the BuiltPack tests below: an empty
// folder and a read-only file.
const char* const kBuiltOnlyCodes[] = {"src-empty", "src-read-only"};

bool EndsWith(const std::string& text, const std::string& end) {
  // The size check has to come first: for a text shorter than the end the subtraction would wrap
  // around, and compare would throw for a position past the end.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(PackcheckCatalog, EachCodeStandsOnce) {
  std::map<std::string, int> rows;
  // A code seen for the first time starts at 0 and counts to 1; a second row with the same code
  // counts to 2 and fails.
  for (const packcheck::CatalogEntry& entry : packcheck::kFindingCatalog)
    EXPECT_EQ(1, ++rows[entry.code]) << entry.code;
}

TEST(PackcheckCatalog, EveryCodeHasAFixture) {
  for (const packcheck::CatalogEntry& entry : packcheck::kFindingCatalog) {
    SCOPED_TRACE(entry.code);
    // A printed finding ends in its code in brackets. With the blank and the opening bracket in
    // the mark, a code cannot match as the tail of a longer one.
    const std::string mark = std::string(" [") + entry.code + "]";
    // A code in kBuiltOnlyCodes counts as shown before the table is searched, because no fixture
    // folder can produce it. EmptySource and ReadOnlySourceFile check the lines of these two.
    bool shown = std::find(std::begin(kBuiltOnlyCodes), std::end(kBuiltOnlyCodes),
                           std::string(entry.code)) != std::end(kBuiltOnlyCodes);
    for (const FixtureCase& c : kFixtureCases) {
      for (const std::string& line : c.lines)
        shown = shown || EndsWith(line, mark);
    }
    EXPECT_TRUE(shown) << "no fixture in tests/packcheck/fixtures shows it";
  }
}

// GitHub's anchor of a heading: lower case, a blank becomes '-', marks
// other than '-' and '_' go.
std::string HeadingAnchor(const std::string& heading) {
  // Works byte by byte: "The settings file" becomes the-settings-file. Two blanks in a row give
  // two dashes, and a byte beyond ASCII matches none of the ranges and is dropped like a
  // punctuation mark.
  std::string anchor;
  for (char c : heading) {
    if (c >= 'A' && c <= 'Z')
      anchor += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      anchor += c;
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

TEST(PackcheckCatalog, EveryCodeHasItsRowInItsSectionOfTheGuide) {
  std::ifstream guide(fs::path(PACKCHECK_SOURCE_DIR) / packcheck::kGuidePath);
  // Without the guide, the loop below would report a missing row for each code instead of the one
  // real cause.
  ASSERT_TRUE(guide);
  // Maps the full text of a table row to the anchor of the section it stands in. For a row that
  // stands twice, emplace keeps the first section.
  std::map<std::string, std::string> sectionOfRow;
  std::string section;
  for (std::string line; std::getline(guide, line);) {
    // A heading of any level opens a new section, so a row belongs to the nearest heading above
    // it. The + 1 steps over the blank after the marks: in "## The settings file" the first other
    // character is at 2 and the text starts at 3.
    if (!line.empty() && line.front() == '#')
      section = HeadingAnchor(line.substr(line.find_first_not_of('#') + 1));
    else if (line.rfind("| `", 0) == 0)
      sectionOfRow.emplace(line, section);
  }
  for (const packcheck::CatalogEntry& entry : packcheck::kFindingCatalog) {
    SCOPED_TRACE(entry.code);
    // The row is looked up by its whole text, so the guide must agree with the catalogue in code,
    // severity and summary, down to the single blanks around the bars. A summary changed in one
    // place has to be changed in the other.
    const std::string row = std::string("| `") + entry.code + "` | " +
                            packcheck::SeverityName(entry.level) + " | " + entry.summary + " |";
    const auto found = sectionOfRow.find(row);
    // Ends the test before the iterator is read, since found->second exists only for a row that
    // was found.
    ASSERT_NE(sectionOfRow.end(), found) << "the guide has no row " << row;
    EXPECT_EQ(entry.anchor, found->second);
  }
}

TEST(PackcheckSarif, RulesCarryTheirSummaryLevelAndSectionOfTheGuide) {
  // This fixture has a single finding, and the rules array expected below opens and closes around
  // a single rule: the output lists the rules its findings use and not the whole catalogue. The
  // texts and the section come from the catalogue entry, so a change there shows up here.
  const packcheck::CheckReport report = packcheck::CheckPackage(kFixtures / "value-too-long", {});
  const std::string sarif = packcheck::ReportSarif("value-too-long", report, "");
  EXPECT_NE(std::string::npos,
            sarif.find("\"rules\":[{\"id\":\"value-too-long\",\"shortDescription\":{\"text\":"
                       "\"a value longer than the program's buffer keeps: the rest is lost\"},"
                       "\"help\":{\"text\":\"The author's guide explains it: "
                       "docs/authors-guide.md#the-settings-file (the guide lies beside the "
                       "programs and in the source tree).\",\"markdown\":\"The author's guide "
                       "explains it: [docs/authors-guide.md#the-settings-file](docs/"
                       "authors-guide.md#the-settings-file) (the guide lies beside the programs "
                       "and in the source tree).\"},\"defaultConfiguration\":{\"level\":"
                       "\"error\"},\"properties\":{\"guideSection\":"
                       "\"docs/authors-guide.md#the-settings-file\"}}]"))
      << sarif;
  // helpUri must be an absolute URI, and the guide has no absolute address.
  EXPECT_EQ(std::string::npos, sarif.find("helpUri")) << sarif;
}

TEST(PackcheckSamples, TheProjectsExamplesAreClean) {
  for (const char* sample : {"ambrel-addon", "corvenna-langpack"}) {
    SCOPED_TRACE(sample);
    // With no host and no arguments there is no prediction line, so the empty list means that the
    // sample has no finding of any severity, notes included.
    EXPECT_EQ(std::vector<std::string>(), Lines(kExamples / sample, sample));
  }
}

TEST(PackcheckExitStatus, ErrorsOverWarningsOverNotes) {
  using packcheck::Severity;
  // The findings differ in nothing but severity, so the status can come from that alone. The worst
  // one decides, wherever it stands in the list: a note gives 0, a warning 1 and an error 2, and
  // no findings at all give 0 as well.
  auto status = [](const std::vector<Severity>& severities) {
    std::vector<packcheck::Finding> findings;
    findings.reserve(severities.size());
    for (Severity s : severities)
      findings.push_back({"Ambrel.ini", 1, s, "x", "x"});
    return packcheck::ExitStatus(findings);
  };
  EXPECT_EQ(0, status({}));
  EXPECT_EQ(0, status({Severity::kNote}));
  EXPECT_EQ(1, status({Severity::kNote, Severity::kWarning}));
  EXPECT_EQ(2, status({Severity::kWarning, Severity::kError, Severity::kNote}));
}

TEST(PackcheckJson, FindingIsOneObject) {
  // The text holds two quotes and a backslash followed by the letter n, not a line feed. In the
  // JSON each quote must become \" and the backslash \\, or a reader would see a line end. The
  // folder's name and the file are joined with a slash, and with nothing escaped there is no
  // escapedBytes member.
  const packcheck::Finding finding{"Ambrel.ini", 4, packcheck::Severity::kError, "say \"END\"\\n",
                                   "command-end-case"};
  EXPECT_EQ(
      "{\"file\":\"pkg/Ambrel.ini\",\"line\":4,\"severity\":\"error\","
      "\"message\":\"say \\\"END\\\"\\\\n\",\"code\":\"command-end-case\"}",
      packcheck::FindingJson("pkg", finding));
}

TEST(PackcheckJson, TextsAreUtf8FromTheCodePage) {
  // JsonText reports through this flag whether it had to escape a byte. The last case shows which
  // reading goes first: C3 BC would be two half-width katakana in code page 932, but the bytes are
  // valid UTF-8 and stay as they are.
  bool escaped = false;
  // Shift_JIS for U+88FD U+54C1, and a half-width katakana.
  EXPECT_EQ("\"\xE8\xA3\xBD\xE5\x93\x81\xEF\xBD\xB1\"",
            packcheck::JsonText("\x90\xBB\x95i\xB1", 932, escaped));
  EXPECT_FALSE(escaped);
  // Code page 1252 has the euro sign at 80 and ü at FC; in UTF-8 they take three bytes and two.
  EXPECT_EQ("\"\xE2\x82\xAC\xC3\xBC\"", packcheck::JsonText("\x80\xFC", 1252, escaped));
  EXPECT_FALSE(escaped);
  // UTF-8 stays as it is.
  EXPECT_EQ("\"\xC3\xBC\"", packcheck::JsonText("\xC3\xBC", 932, escaped));
  EXPECT_FALSE(escaped);
}

TEST(PackcheckJson, BytesThatDoNotConvertAreEscapedAndMarked) {
  // A byte that does not convert is written as \x and its two hex digits, and JSON doubles the
  // backslash. Of the pair 85 40 only the first byte is escaped: 40 is '@' by itself and stays
  // readable.
  bool escaped = false;
  // A pair code page 932 does not define, and a lead byte at the end.
  EXPECT_EQ("\"\\\\x85@ \\\\x81\"", packcheck::JsonText("\x85@ \x81", 932, escaped));
  EXPECT_TRUE(escaped);
  // The third argument of FindingJson is the code page of the text. The byte FF is expected in its
  // escaped form here, and the object then gains escapedBytes, so that a reader can tell a byte
  // written as \xFF from a text that really holds those characters.
  const packcheck::Finding finding{"Ambrel.ini", 3, packcheck::Severity::kError, "'\xFF'", "x"};
  EXPECT_EQ(
      "{\"file\":\"pkg/Ambrel.ini\",\"line\":3,\"severity\":\"error\","
      "\"message\":\"'\\\\xFF'\",\"code\":\"x\",\"escapedBytes\":true}",
      packcheck::FindingJson("pkg", finding, 1251));
}

// Folders that git cannot hold (empty, read-only) or that are long, made here.
class BuiltPack : public ::testing::Test {
 protected:
  // Gives each test a folder named after it, with the package in a sub-folder pack, the name the
  // expected lines begin with. The settings file makes it a language pack without a finding of its
  // own, so the lines show what the test itself put below SRC.
  void SetUp() override {
    // A short name of its own: the package's path where it runs counts too.
    root_ = fs::temp_directory_path() /
            ("packcheck-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) /
            "pack";
    // Clears what an earlier run that was broken off may have left, since a stray file below SRC
    // would add findings.
    fs::remove_all(root_);
    fs::create_directories(root_);
    Write("Tessaly.ini", "[Product]\r\nAddVEK=0\r\n");
  }
  void TearDown() override {
    // Gives the rights back before anything is deleted, because ReadOnlySourceFile takes them from
    // a file and a read-only file can resist deletion on Windows. The package folder comes first:
    // the walk below has to be able to read it.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    // The iterator does not enter linked folders unless told to, so the links that
    // LinksAreNotFollowed makes back into the package do not send this walk in circles.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    // Removes the parent too, the folder named after the test; removing root_ alone would leave it
    // behind empty.
    fs::remove_all(root_.parent_path());
  }
  // Makes the folders on the way, so a test can name a deep path at once. Binary mode keeps the
  // \r\n of the text as given, where text mode on Windows would turn it into \r\r\n. The stream is
  // a temporary, so the file is closed and complete when the statement ends. A file of the same
  // name is overwritten.
  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path root_;
};

TEST_F(BuiltPack, EmptySource) {
  // SRC is there and even has a sub-folder, but folders do not count as files. This is a different
  // finding from src-missing, where SRC itself is absent.
  fs::create_directories(root_ / "SRC" / "Lang");
  EXPECT_EQ(std::vector<std::string>{"pack/SRC: warning: SRC holds no files: the pack installs "
                                     "nothing [src-empty]"},
            Lines(root_, "pack"));
}

TEST_F(BuiltPack, ReadOnlySourceFile) {
  Write("SRC/Lang/language.ini", "x");
  // Takes the write right from owner, group and others together. Windows knows only one read-only
  // attribute, and the library sets it when all three are removed; on other systems it clears the
  // three mode bits.
  fs::permissions(root_ / "SRC/Lang/language.ini",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(std::vector<std::string>{"pack/SRC/Lang/language.ini: warning: the file is read-only: "
                                     "its installed copy takes the attribute over and stays "
                                     "read-only [src-read-only]"},
            Lines(root_, "pack"));
}

TEST_F(BuiltPack, PathsPastTheLimitBelowATypicalInstallFolder) {
  // 40 bytes of install folder: 219 bytes below it still fit, 220 do not.
  const std::string folder(100, 'f');
  // Below SRC this path has 100 + 1 + 118 = 219 bytes, which with the 40 of the install folder
  // makes 259, so it must print nothing. The next file is one byte longer and makes 260. Read from
  // C:\pack\SRC\, 12 bytes, both stay far below the limit for the source path, so one warning is
  // all that is expected.
  Write("SRC/" + folder + "/" + std::string(118, 'a'), "x");
  Write("SRC/" + folder + "/" + std::string(119, 'b'), "x");
  const std::string installed =
      "C:\\Program Files (x86)\\Velmora\\Tarnwick\\" + folder + "\\" + std::string(119, 'b');
  EXPECT_EQ(std::vector<std::string>{"pack/SRC/" + folder + "/" + std::string(119, 'b') +
                                     ": warning: installed as " + installed +
                                     ", a path of 260 bytes: longer than 259, so the copy fails "
                                     "on Windows (exit 3 or 4; Wine copies such a file); keep "
                                     "the paths below SRC shorter [src-path-long]"},
            Lines(root_, "pack"));
}

TEST_F(BuiltPack, NamesTheTargetCodePageCannotHold) {
  Write("SRC/画面.txt", "x");
  packcheck::CheckOptions options;
  // Without a host, the locale numbers among the arguments tell which code pages the names must
  // fit: 1033 leads to 1252, which has neither of the two characters. The expected line names only
  // the first of them.
  options.args = std::vector<std::string>{"1033"};
  EXPECT_EQ(std::vector<std::string>{"pack/SRC/画面.txt: error: the name holds U+753B '画', which "
                                     "code page 1252 cannot hold: Corvenna cannot copy the file "
                                     "on such a system (exit 4) [code-page]"},
            Lines(root_, "pack", options));
  // The same package again for 1041, whose code page 932 holds both characters: the finding
  // depends on the target and not on the name alone.
  options.args = std::vector<std::string>{"1041"};
  EXPECT_EQ(std::vector<std::string>(), Lines(root_, "pack", options));
}

// Where the findings say the copy fails, the prediction says so too.
TEST_F(BuiltPack, PredictionFollowsTheFindingsOfAFailedCopy) {
  struct Case {
    const char* name;
    std::string file;
    const char* host;
    const char* code;  // the finding, "" for none
    int exitCode;
  };
  // The long path has 100 + 1 + 119 = 220 bytes below SRC, 260 once installed below the 40-byte
  // folder; the shorter one has 191 and makes 231. The name cases use one file on two hosts, so
  // that only the locale decides.
  const Case cases[] = {
      {"path past the limit", "SRC/" + std::string(100, 'f') + "/" + std::string(119, 'b'),
       "locale=1033", "src-path-long", 4},
      // Within the limit where it is installed and where it is copied from.
      {"path within the limit", "SRC/" + std::string(100, 'f') + "/" + std::string(90, 'a'),
       "locale=1033", "", 0},
      {"name the code page cannot hold", "SRC/画面.txt", "locale=1033", "code-page", 4},
      {"name the code page holds", "SRC/画面.txt", "locale=1041", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before must go, or its finding would appear again. Tessaly.ini lies
    // beside SRC and stays.
    fs::remove_all(root_ / "SRC");
    Write(c.file, "x");
    std::string error;
    packcheck::CheckOptions options;
    options.host = packcheck::ParseHostDescription(c.host, error);
    // "locale=" has 7 characters, so locale=1033 gives the argument 1033. The pack has to accept
    // the host's own locale: if it were refused, the run would end with 8, as
    // PredictsTheProgramsOutcome shows, and the copy would never be reached.
    options.args = std::vector<std::string>{std::string(c.host).substr(7)};
    const packcheck::CheckReport report = packcheck::CheckPackage(root_, options);
    std::vector<std::string> codes;
    for (const packcheck::Finding& finding : report.findings)
      codes.push_back(finding.code);
    // The first character of c.code is zero for "", which gives an empty list. Comparing the whole
    // list also shows that the one cause does not produce a second finding.
    EXPECT_EQ(*c.code ? std::vector<std::string>{c.code} : std::vector<std::string>(), codes);
    // One host gives one prediction. The assert keeps the next line from reading the first element
    // of an empty list.
    ASSERT_EQ(1u, report.predictions.size());
    EXPECT_EQ(c.exitCode, report.predictions[0].exitCode);
  }
}

// The install folder as written: one without its trailing backslash runs
// the folder's name and Nordane.exe together, as Corvenna does.
TEST_F(BuiltPack, InstallFolderAsWritten) {
  Write("SRC/Lang/language.ini", "x");
  // The two descriptions differ only in the last backslash. With it the run ends with 0; without
  // it the program's path would be C:\Apps\TarnwickNordane.exe, which is not there, and the run
  // ends with 6.
  const std::pair<const char*, int> cases[] = {{"folder=C:\\Apps\\Tarnwick\\", 0},
                                               {"folder=C:\\Apps\\Tarnwick", 6}};
  for (const auto& [folder, exitCode] : cases) {
    SCOPED_TRACE(folder);
    std::string error;
    packcheck::CheckOptions options;
    options.host = packcheck::ParseHostDescription(folder, error);
    ASSERT_TRUE(options.host) << error;
    // "folder=" has 7 characters, so the rest is the folder as typed. If the parser added the
    // missing backslash, the second case would no longer test what it is for.
    EXPECT_EQ(std::string(folder).substr(7), options.host->installFolder);
    options.args = std::vector<std::string>{"1033"};
    const packcheck::CheckReport report = packcheck::CheckPackage(root_, options);
    ASSERT_EQ(1u, report.predictions.size());
    EXPECT_EQ(exitCode, report.predictions[0].exitCode);
  }
}

TEST_F(BuiltPack, LinksAreNotFollowed) {
  Write("SRC/Lang/language.ini", "x");
  // Three links back into the package: followed, the walk would never end.
  fs::create_directory_symlink(root_, root_ / "SRC" / "Lang" / "top");
  // The target comes first and the link second. The three links point at the package, at SRC and
  // at the folder that holds them, so the way back is three, two and one levels long.
  fs::create_directory_symlink(root_ / "SRC", root_ / "SRC" / "Lang" / "source");
  fs::create_directory_symlink(root_ / "SRC" / "Lang", root_ / "SRC" / "Lang" / "self");
  const std::string text =
      ": warning: a link or junction: packcheck does not follow it and checks nothing below it, "
      "while Corvenna copies what it points to (a link back into the package repeats until the "
      "paths run past 259 bytes); ship the files themselves [link-not-followed]";
  // The lines are expected in the order of the names, self, source, top, and not in the order in
  // which the links were made.
  EXPECT_EQ((std::vector<std::string>{"pack/SRC/Lang/self" + text, "pack/SRC/Lang/source" + text,
                                      "pack/SRC/Lang/top" + text}),
            Lines(root_, "pack"));
  std::string error;
  packcheck::CheckOptions options;
  // The prediction has to cope with the links too: it must come to an end, and the run is expected
  // to succeed although packcheck warns about them.
  options.host = packcheck::ParseHostDescription("locale=1033", error);
  options.args = std::vector<std::string>{"1033"};
  const packcheck::CheckReport report = packcheck::CheckPackage(root_, options);
  ASSERT_EQ(1u, report.predictions.size());
  EXPECT_EQ(0, report.predictions[0].exitCode);
}

// The switches leave the command line by the programs' own code: none is a
// locale number, and only what the program ignores is reported.
TEST(PackcheckArguments, SwitchesAreTakenOutAsTheProgramsTakeThem) {
  struct Case {
    const char* fixture;
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  // The list of switches is taken from the programs' own code, so this text follows when a switch
  // is added there. It begins at the colon; the row puts the fixture's name in front.
  const std::string ignored =
      ": warning: argument '/quiet' changes nothing: Ambrel runs as "
      "without it; Ambrel takes " +
      run::SwitchForms("Ambrel") + " [args-ignored]";
  // Two rules for letter case meet here. The shared switches are taken in any case, such as
  // /WhatIf or /QN, while /q belongs to Ambrel alone and counts case: /Q is reported for both
  // programs, in different words. A switch with a bad value is an error and not a warning, because
  // the run ends with 1639 instead of going on without it.
  const Case cases[] = {
      {"clean-langpack", {"1041", "1033", "/qn"}, {}},
      {"clean-langpack", {"/qn", "/log=C:\\x.log", "1033"}, {}},
      {"clean-langpack", {"/WhatIf", "/restartexitcode=3010", "1041"}, {}},
      {"clean-addon", {"/q", "/qn", "/log=x.log", "/whatif", "/restartexitcode=3010"}, {}},
      {"clean-addon", {"/quiet"}, {"clean-addon" + ignored}},
      {"clean-addon",
       {"/Q"},
       {"clean-addon: warning: argument '/Q' changes nothing: Ambrel runs as without it (letter "
        "case counts): write /q [args-ignored]"}},
      // Corvenna's own switches, in any case, and every other of the list.
      {"clean-langpack", {"/replaceatrestart", "1033"}, {}},
      {"clean-langpack", {"/TRANSACTED", "/ReplaceAtRestart", "1041"}, {}},
      {"clean-langpack", {"/Help", "/?", "/LockWait=5", "/LOG", "/QN", "1033"}, {}},
      {"clean-langpack",
       {"/Q", "1033"},
       {"clean-langpack: warning: argument '/Q' is Ambrel's switch: Corvenna takes it for a "
        "locale number that matches no system and runs as without it; write /qn for no box at "
        "all [args-ignored]"}},
      {"clean-langpack",
       {"/restartexitcode=-1", "1033"},
       {"clean-langpack: error: argument '/restartexitcode=-1' is refused: N is a decimal "
        "number from 0 to 2147483647; the run ends with 1639 before anything is done "
        "[args-switch-malformed]"}},
  };
  for (const Case& c : cases) {
    // The trace reads the first argument, so a row must have at least one.
    SCOPED_TRACE(std::string(c.fixture) + " " + c.args.front());
    packcheck::CheckOptions options;
    options.args = c.args;
    EXPECT_EQ(c.lines, Lines(kFixtures / c.fixture, c.fixture, options));
  }
}

// A quoted value carries any text a registry value holds: commas, quotes,
// nothing at all.
TEST(PackcheckHost, AQuotedValueHoldsAnyText) {
  struct Case {
    const char* text;
    // An optional, because an empty feature is a value of its own: feature="" must give an empty
    // text and not the state of a feature that was left out.
    std::optional<std::string> feature;
    std::string folder;
  };
  // Inside quotes a comma or an equals sign is plain text, a doubled quote stands for one, and a
  // backslash has no special meaning: folder="C:\a,b=c\" ends at its last quote and keeps the
  // backslash. A quote that is not the first character of the value is plain text as well, as in
  // a"b. Where no folder is given, the typical one is expected.
  const Case cases[] = {
      {"feature=\"Full,Lite\",version=3.5.0", "Full,Lite", packcheck::kTypicalInstallFolder},
      {"feature=\"say \"\"hi\"\"\"", "say \"hi\"", packcheck::kTypicalInstallFolder},
      {"feature=\"\",folder=\"C:\\a,b=c\\\"", "", "C:\\a,b=c\\"},
      {"feature=a\"b", "a\"b", packcheck::kTypicalInstallFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<packcheck::HostDescription> host =
        packcheck::ParseHostDescription(c.text, error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(c.feature, host->feature);
    EXPECT_EQ(c.folder, host->installFolder);
  }
  // A quote that is never closed, text between the closing quote and the comma, and an item
  // without an equals sign. The parser must refuse these rather than guess, since a host read
  // wrongly would give a wrong prediction.
  for (const char* wrong : {"feature=\"Full", "feature=\"Full\"x,version=1", "Full,Lite"}) {
    SCOPED_TRACE(wrong);
    std::string error;
    EXPECT_FALSE(packcheck::ParseHostDescription(wrong, error));
  }
  // The prediction on such a host: the list compared as one text matches.
  std::string error;
  packcheck::CheckOptions options;
  // The feature has to be quoted here: without quotes the comma would end it, and Lite would be
  // left as an item without an equals sign.
  options.host = packcheck::ParseHostDescription("version=3.5.0,feature=\"Full,Lite\"", error);
  const packcheck::CheckReport report =
      packcheck::CheckPackage(kFixtures / "feature-list", options);
  ASSERT_EQ(1u, report.predictions.size());
  EXPECT_EQ(0, report.predictions[0].exitCode);
}

TEST(PackcheckHost, OpenNamesAFileTypesProgram) {
  std::string error;
  const std::optional<packcheck::HostDescription> host =
      packcheck::ParseHostDescription("open.py=C:\\Python\\python.exe,open.ps1=", error);
  ASSERT_TRUE(host) << error;
  // The dot is part of the key. An empty program is kept as an entry and not dropped, because it
  // says that nothing is registered for the type: in PredictsTheProgramsOutcome, open.vbs= turns a
  // command that starts into one that fails.
  const std::map<std::string, std::string> programs = {{".py", "C:\\Python\\python.exe"},
                                                       {".ps1", ""}};
  EXPECT_EQ(programs, host->openPrograms);
  // No letters after the dot, a second dot, and no dot at all. The message must show the expected
  // form, open.EXT, so that a user can correct the text.
  for (const char* wrong : {"open.=x", "open.a.b=x", "open=x"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(packcheck::ParseHostDescription(wrong, error));
    EXPECT_NE(std::string::npos, error.find("open.EXT")) << error;
  }
}

// An entry of Ambrel's own string table.
const run::StringTableEntry& AmbrelTable(std::uint32_t id) {
  // The result is dereferenced without a test, so the id must be one that the table holds; the
  // callers here ask for 102 to 106.
  return *run::FindStringTableEntry(ambrel::messages::kStringTable, id);
}

// One run: the package, the host, the arguments, and the exit code and box texts expected of it.
// In a row, {} for the arguments is an optional without a value, so the option is not given at
// all; {} for the messages means that no box is shown.
struct PredictionCase {
  const char* fixture;
  const char* host;
  std::optional<std::vector<std::string>> args;
  int exitCode;
  std::vector<std::string> messages;
};

TEST(PackcheckHost, PredictsTheProgramsOutcome) {
  // The expected texts are taken from the programs' own tables, so rewording a message needs no
  // change here: what is tested is which entry is shown. The language follows the host:
  // locale=1041 gives the Japanese text, and a host text without a locale the English one.
  const std::string complete = AmbrelTable(102).english;
  const std::string completeJapanese = AmbrelTable(102).japanese;
  const std::string failed = AmbrelTable(103).english;
  const std::string failedJapanese = AmbrelTable(103).japanese;
  const std::string unsupported = AmbrelTable(104).english;
  const std::string noVersion = AmbrelTable(105).english;
  const std::string later = AmbrelTable(106).english;
  const std::string localeRejected = corvenna::messages::kLocaleRejectedText;
  const std::string hostMissing =
      run::FindStringTableEntry(corvenna::messages::kStringTable, 104)->english;
  // Several fixtures stand here more than once, with one thing changed, so that the pair shows
  // what decides. command-host-file ends with 0 until the description calls its file absent, and
  // command-restart ends with 0 until /restartexitcode asks for another number. The same switch
  // replaces the 3010 of a file waiting for a restart, as the row that gives 1 shows. After inuse=
  // several files are separated by semicolons, with either kind of slash. Where one fixture shows
  // two outcomes, keep both rows.
  const PredictionCase cases[] = {
      {"clean-addon", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"clean-addon", "version=3.5.0,feature=Full,locale=1041", {}, 0, {completeJapanese}},
      {"locale-blank", "version=3.5.0,feature=Full", {}, 1, {unsupported}},
      {"locale-blank", "version=3.5.0,feature=Full,locale=1041", {}, 0, {completeJapanese}},
      {"version-max-patch", "version=3.2.1,feature=Full", {}, 7, {later}},
      {"feature-case", "version=3.5.0,feature=Full", {}, 5, {noVersion}},
      {"product-not-guid", "version=3.5.0,feature=Full", {}, 2, {noVersion}},
      {"command-end-case", "version=3.5.0,feature=Full", {}, 3, {failed}},
      {"command-quoted-file", "version=3.5.0,feature=Full", {}, 3, {failed}},
      // A command of a UTF-16 file that the code page cannot hold cannot start.
      {"code-page", "version=3.5.0,feature=Full,locale=1041", {}, 3, {failedJapanese}},
      {"misnamed-ambrel", "version=3.5.0,feature=Full", {}, 1, {unsupported}},
      // The program of the folder, not of the settings file beside it.
      {"program-mismatch-ambrel", "version=3.5.0,feature=Full", {}, 1, {unsupported}},
      {"program-mismatch", "version=3.5.0,feature=Full", {}, 0, {}},
      {"command-exit-code", "version=3.5.0,feature=Full", {}, 3, {failed}},
      // The host's own files are there unless the description says otherwise.
      {"command-host-file", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"command-host-file",
       "version=3.5.0,feature=Full,absent=Tools/HOSTTOOL1.exe",
       {},
       3,
       {failed}},
      // No settings file at all: Ambrel refuses the system, as without its own.
      {"no-definition-file", "version=3.5.0,feature=Full", {}, 1, {unsupported}},
      // The package's own file by its name in the code page of the file.
      {"shift-jis-command", "version=3.5.0,feature=Full,locale=1041", {}, 0, {completeJapanese}},
      {"cp1252-en-dash", "version=3.5.0,feature=Full", {}, 0, {complete}},
      // A line end after a lead byte: [Product] joins the comment.
      {"lf-after-lead-byte",
       "version=3.5.0,feature=Full,locale=1041",
       {},
       1,
       {AmbrelTable(104).japanese}},
      {"lf-after-lead-byte", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"value-too-long", "version=3.5.0,feature=Full", {}, 1, {unsupported}},
      {"clean-langpack", "locale=1041", std::vector<std::string>{"1041", "1033"}, 0, {}},
      // Ambrel's command line: /q and /qn keep the success box away, and
      // the switches are case-blind while /q is not.
      {"clean-addon", "version=3.5.0,feature=Full", std::vector<std::string>{"/q"}, 0, {}},
      {"clean-addon", "version=3.5.0,feature=Full", std::vector<std::string>{"/QN"}, 0, {}},
      {"clean-addon", "version=3.5.0,feature=Full", std::vector<std::string>{"/Q"}, 0, {complete}},
      {"clean-addon",
       "version=3.5.0,feature=Full",
       std::vector<std::string>{"/restartexitcode=3010", "/log=C:\\Package\\a.log"},
       0,
       {complete}},
      {"clean-addon", "version=3.5.0,feature=Full", std::vector<std::string>{"/whatif"}, 0, {}},
      {"command-end-case",
       "version=3.5.0,feature=Full",
       std::vector<std::string>{"/q"},
       3,
       {failed}},
      {"product-near-tarnwick", "version=3.5.0,feature=Full", {}, 2, {noVersion}},
      // A batch file that ends with exit /b 3010: the switch names the exit code.
      {"command-restart", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"command-restart",
       "version=3.5.0,feature=Full",
       std::vector<std::string>{"/restartexitcode=3010", "/q"},
       3010,
       {}},
      // cmd.exe's reading of a batch command's line decides its code.
      {"cmd-pipe", "version=3.5.0,feature=Full", {}, 3, {failed}},
      {"cmd-separator", "version=3.5.0,feature=Full", {}, 3, {failed}},
      {"cmd-redirect", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"cmd-escape", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"cmd-variable", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"cmd-variable-in-path", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"command-bar-missing-unquoted", "version=3.5.0,feature=Full", {}, 3, {failed}},
      {"command-quote-left", "version=3.5.0,feature=Full", {}, 0, {complete}},
      // The host's associations: Windows' defaults, and as the description changes them.
      {"command-registered-program", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"command-registered-program", "version=3.5.0,feature=Full,open.vbs=", {}, 3, {failed}},
      {"command-file-association", "version=3.5.0,feature=Full", {}, 3, {failed}},
      {"command-file-association",
       "version=3.5.0,feature=Full,open.py=C:\\Python\\python.exe",
       {},
       0,
       {complete}},
      {"command-file-type", "version=3.5.0,feature=Full", {}, 0, {complete}},
      {"command-file-type", "version=3.5.0,feature=Full,open.ps1=", {}, 3, {failed}},
      // The shared switches are no locale numbers, as in Corvenna itself.
      {"clean-langpack", "locale=1033", std::vector<std::string>{"/qn", "/log=x.log"}, 0, {}},
      {"clean-langpack", "locale=1033", std::vector<std::string>{"1041,1033"}, 8, {localeRejected}},
      {"clean-langpack",
       "locale=1033,installed=no",
       std::vector<std::string>{"1041"},
       2,
       {localeRejected, hostMissing}},
      // An installed file the host holds open: a failed copy, or with
      // /replaceatrestart a file waiting for the restart; /transacted undoes.
      {"clean-langpack",
       "locale=1033,inuse=Lang/ja-JP/language.ini",
       {},
       4,
       {corvenna::messages::kCopyFailedText}},
      {"clean-langpack",
       "locale=1033,inuse=Lang/ja-JP/language.ini;Lang/other.ini",
       std::vector<std::string>{"/replaceatrestart"},
       3010,
       {}},
      {"clean-langpack",
       "locale=1033,inuse=Lang\\ja-JP\\language.ini",
       std::vector<std::string>{"/transacted", "/replaceatrestart", "/restartexitcode=1"},
       1,
       {}},
      {"clean-langpack",
       "locale=1033,inuse=Lang/ja-JP/language.ini",
       std::vector<std::string>{"/transacted"},
       4,
       {corvenna::messages::kCopyFailedText}},
  };
  for (const PredictionCase& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.host);
    std::string error;
    packcheck::CheckOptions options;
    options.host = packcheck::ParseHostDescription(c.host, error);
    ASSERT_TRUE(options.host) << error;
    options.args = c.args;
    const packcheck::CheckReport report = packcheck::CheckPackage(kFixtures / c.fixture, options);
    // Keeps the two lines below from reading a prediction that is not there; the number must be
    // exactly one, also for a package with findings.
    ASSERT_EQ(1u, report.predictions.size());
    EXPECT_EQ(c.exitCode, report.predictions[0].exitCode);
    // The boxes are compared in the order in which they are shown. With installed=no and a locale
    // that does not match, the locale text comes first and the text about the host second, and the
    // exit code, 2, is that of the second.
    EXPECT_EQ(c.messages, report.predictions[0].messages);
  }
}

// --args "/?" asks the program's own help: it shows its switches and ends
// with 0, takes nothing for granted, and under /qn shows no box.
TEST(PackcheckHost, PredictsTheProgramsHelp) {
  struct Case {
    const char* fixture;
    std::vector<std::string> args;
    std::size_t boxes;
  };
  // The switch is found in any case and at any place: /HELP stands before a locale number, and /?
  // stands after /qn, which still keeps the box away.
  const Case cases[] = {{"clean-addon", {"/?"}, 1},
                        {"clean-langpack", {"/HELP", "1033"}, 1},
                        {"clean-addon", {"/qn", "/?"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.args.front());
    std::string error;
    packcheck::CheckOptions options;
    options.host = packcheck::ParseHostDescription("version=3.5.0,feature=Full", error);
    options.args = c.args;
    const packcheck::CheckReport report = packcheck::CheckPackage(kFixtures / c.fixture, options);
    ASSERT_EQ(1u, report.predictions.size());
    EXPECT_EQ(0, report.predictions[0].exitCode);
    // An assert, because the text of the first box is read next. That text is known by one switch
    // it has to list; its full wording is left to the programs.
    ASSERT_EQ(c.boxes, report.predictions[0].messages.size());
    if (c.boxes != 0) {
      EXPECT_NE(std::string::npos, report.predictions[0].messages[0].find("/restartexitcode"));
    }
    // The help run starts no command and copies nothing, so the prediction must not carry a
    // condition like the one after "provided that" in the host-outcome lines.
    EXPECT_EQ("", report.predictions[0].assumption);
    // The streamed part is evaluated only when the expectation fails, that is when the list is not
    // empty, so front() is valid there.
    EXPECT_TRUE(report.findings.empty()) << report.findings.front().text;
  }
}

// The package runs from its own folder, by that folder's name, in the
// host's start folder; the install folder comes from the uninstall entry.
// Names the host's code page cannot hold, and a path too long for the ANSI
// calls, end as the programs end on them.
TEST(PackcheckHost, NamesOfTheHostsFoldersByItsCodePage) {
  struct Case {
    const char* fixture;
    std::string folderName;
    const char* host;
    std::optional<std::vector<std::string>> args;
    // Ambrel ends with 3 both when it cannot read its own folder and when the host's folder does
    // not fit the code page. Corvenna tells the two apart: 6 for its own folder and 3 for the
    // host's.
    int exitCode;
    const char* finding;  // the code of an error about the folder, or ""
  };
  const std::string longName(240, 'p');
  const Case cases[] = {
      {"clean-addon",
       "a29_\u30a2\u30c9\u30aa\u30f3",
       "version=3.5.0,feature=Full",
       {},
       3,
       "package-folder-name"},
      {"clean-addon",
       "a29_\u30a2\u30c9\u30aa\u30f3",
       "version=3.5.0,feature=Full,locale=1041",
       {},
       0,
       ""},
      {"clean-langpack", "l19_Caf\u00e9_pack", "locale=1041", std::vector<std::string>{"1041"}, 6,
       "package-folder-name"},
      {"clean-addon",
       longName,
       "version=3.5.0,feature=Full,start=C:\\Users\\someone\\Downloads\\",
       {},
       3,
       "package-path-too-long"},
      {"clean-addon", longName, "version=3.5.0,feature=Full", {}, 0, ""},
      {"clean-addon", "pkg", "version=3.5.0,feature=Full,folder=C:\\Apps\\\u0100host\\", {}, 3, ""},
      {"clean-addon",
       "pkg",
       "version=3.5.0,feature=Full,locale=1041,folder=C:\\Apps\\Caf\u00e9\\",
       {},
       3,
       ""},
      {"clean-langpack", "pkg", "locale=1041,folder=C:\\Apps\\Caf\u00e9\\",
       std::vector<std::string>{"1041"}, 3, ""},
      // A batch file started by its bare name from a folder naming a
      // variable ends with its own exit code all the same.
      {"command-exit-code", "v %OS% w", "version=3.5.0,feature=Full", {}, 3, ""},
      // A pack file read from a path past 259 bytes is not copied.
      {"clean-langpack", std::string(230, 'p'), "locale=1033", std::vector<std::string>{"1033"}, 4,
       ""},
      {"clean-langpack", std::string(229, 'p'), "locale=1033", std::vector<std::string>{"1033"}, 0,
       ""},
  };
  // The random seed is 0 unless the tests are shuffled, so a later run may meet the same path
  // again. That is one reason why each case clears the folder before it uses it.
  const fs::path root =
      fs::temp_directory_path() /
      ("packcheck-names-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.host);
    fs::remove_all(root);
    // The names are UTF-8 in the table. u8path reads them as such whatever the system's own narrow
    // encoding is, which on Windows is often another one.
    const fs::path folder = root / fs::u8path(c.folderName);
    fs::create_directories(folder);
    // The target folder exists already, so the copy puts the fixture's contents into it and not a
    // folder of the fixture's name. The package then differs from its fixture in its own name
    // alone.
    fs::copy(kFixtures / c.fixture, folder, fs::copy_options::recursive);
    std::string error;
    packcheck::CheckOptions options;
    options.host = packcheck::ParseHostDescription(c.host, error);
    ASSERT_TRUE(options.host) << error;
    options.args = c.args;
    const packcheck::CheckReport report = packcheck::CheckPackage(folder, options);
    ASSERT_EQ(1u, report.predictions.size());
    EXPECT_EQ(c.exitCode, report.predictions[0].exitCode);
    std::vector<std::string> codes;
    for (const packcheck::Finding& finding : report.findings) {
      // Only codes that begin with package- are compared, since these are the findings about the
      // folder itself. Others may stand beside them: the row with 230 letters fails for a path
      // below SRC, and its finding column is empty all the same.
      if (finding.code.rfind("package-", 0) == 0)
        codes.push_back(finding.code);
    }
    EXPECT_EQ(*c.finding ? std::vector<std::string>{c.finding} : std::vector<std::string>(), codes);
  }
  fs::remove_all(root);
}

// Windows-1252 by its table: 0x96 is the en dash, and the five bytes 1252
// leaves undefined are written as \xNN.
TEST(PackcheckOutput, Windows1252TextInUtf8) {
  bool escaped = false;
  // The bytes 80, 8A, 92, 96 and 9F lie in the range where Windows-1252 differs from Latin-1,
  // which has control codes there; a plain byte-to-code-point conversion would fail here.
  EXPECT_EQ(packcheck::Utf8Text("Setup\x96Tool \x80 \x8A \x92 \x9F", 1252, escaped),
            "Setup\u2013Tool \u20ac \u0160 \u2019 \u0178");
  EXPECT_FALSE(escaped);
  // The literal is split after \x81 because the b that follows is a hex digit and would become
  // part of the escape. In the result the backslash is a single one: Utf8Text gives plain text,
  // while JsonText doubles it for JSON.
  EXPECT_EQ(packcheck::Utf8Text("a\x81"
                                "b\x8D\x8F\x90\x9D",
                                1252, escaped),
            "a\\x81b\\x8D\\x8F\\x90\\x9D");
  EXPECT_TRUE(escaped);
}

}  // namespace
