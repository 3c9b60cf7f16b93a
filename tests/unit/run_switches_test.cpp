#include "run/run_switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace run {
namespace {

// An argument has to match as a whole but in any letter case, so "/qn " with a blank and "/qnx"
// stay. Only the text after "=" keeps its case. The first argument is the program and is passed
// over even when it reads "/qn".
TEST(TakeRunSwitches, TakesTheSharedSwitchesInAnyCaseAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Has no value both without the switch and after "/log=", which asks for no log.
    std::optional<std::string> logFile;
    bool noMessageBoxes;
    bool whatIf;
    std::vector<std::string> rest;
  } cases[] = {
      {"none", {"A.exe", "/q", "1041"}, std::nullopt, false, false, {"A.exe", "/q", "1041"}},
      {"all three",
       {"A.exe", "/log=C:\\l.txt", "/qn", "/whatif"},
       "C:\\l.txt",
       true,
       true,
       {"A.exe"}},
      {"letter case", {"A.exe", "/LOG=x.log", "/QN", "/WhatIf"}, "x.log", true, true, {"A.exe"}},
      {"file name keeps its case and blanks",
       {"A.exe", "/log=C:\\My Logs\\Run.LOG"},
       "C:\\My Logs\\Run.LOG",
       false,
       false,
       {"A.exe"}},
      {"last log wins", {"A.exe", "/log=a", "/log=b"}, "b", false, false, {"A.exe"}},
      {"log without a name asks for none",
       {"A.exe", "/log="},
       std::nullopt,
       false,
       false,
       {"A.exe"}},
      {"among locale numbers, in order",
       {"C.exe", "1033", "/qn", "1041"},
       std::nullopt,
       true,
       false,
       {"C.exe", "1033", "1041"}},
      {"the quiet switch of Ambrel stays",
       {"A.exe", "/q", "/qn"},
       std::nullopt,
       true,
       false,
       {"A.exe", "/q"}},
      {"near misses stay",
       {"A.exe", "-qn", "/qn ", "/qnx", "/logfile", "/what-if", "qn", "/?x", "-help"},
       std::nullopt,
       false,
       false,
       {"A.exe", "-qn", "/qn ", "/qnx", "/logfile", "/what-if", "qn", "/?x", "-help"}},
      {"the program itself is never a switch", {"/qn"}, std::nullopt, false, false, {"/qn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the call removes elements and the row is const.
    std::vector<std::string> args = c.args;
    const RunSwitches switches = TakeRunSwitches(args);
    EXPECT_EQ(switches.logFile, c.logFile);
    EXPECT_EQ(switches.noMessageBoxes, c.noMessageBoxes);
    EXPECT_EQ(switches.whatIf, c.whatIf);
    EXPECT_EQ(args, c.rest);
  }
}

// The upper end is the largest signed 32-bit number. 2147483648 is one more and has to be refused,
// not wrapped to a negative code.
TEST(TakeRunSwitches, RestartExitCodeIsADecimalFrom0To2147483647) {
  struct Case {
    const char* arg;
    std::optional<std::int32_t> code;
  } cases[] = {
      {"/restartexitcode=3010", 3010},
      {"/RestartExitCode=0", 0},
      {"/restartexitcode=2147483647", 2147483647},
      {"/restartexitcode=2147483648", std::nullopt},
      {"/restartexitcode=-1", std::nullopt},
      {"/restartexitcode=", std::nullopt},
      {"/restartexitcode=0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    std::vector<std::string> args = {"A.exe", c.arg};
    const RunSwitches switches = TakeRunSwitches(args);
    EXPECT_EQ(switches.restartExitCode, c.code);
    // Taken out either way: a malformed one is ignored, and said so.
    EXPECT_EQ(args, std::vector<std::string>{"A.exe"});
    // A malformed switch is put on a list of its own, so that the caller can report it although
    // the run goes on without it.
    EXPECT_EQ(switches.malformed.size(), c.code ? 0u : 1u);
  }
}

// The forms /log, /log= and /log=name override one another and the last one wins completely. After
// "/log=a" a plain "/log" clears the name, and after "/log" an empty "/log=" clears the wish for
// the temporary folder.
TEST(TakeRunSwitches, LogWithoutAFileNameAsksForTheTemporaryFolder) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> logFile;
    bool logToTemp;
  } cases[] = {
      {{"A.exe", "/log"}, std::nullopt, true},           {{"A.exe", "/LOG"}, std::nullopt, true},
      {{"A.exe", "/log=a", "/log"}, std::nullopt, true}, {{"A.exe", "/log", "/log=a"}, "a", false},
      {{"A.exe", "/log", "/log="}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    const RunSwitches switches = TakeRunSwitches(args);
    EXPECT_EQ(switches.logFile, c.logFile);
    EXPECT_EQ(switches.logToTemp, c.logToTemp);
    EXPECT_EQ(args, std::vector<std::string>{"A.exe"});
  }
}

TEST(TakeRunSwitches, HelpIsAskedByEitherName) {
  for (const char* arg : {"/?", "/help", "/HELP", "/Help"}) {
    SCOPED_TRACE(arg);
    // The locale number before the switch has to survive, as asking for help takes out only its
    // own argument.
    std::vector<std::string> args = {"C.exe", "1041", arg};
    EXPECT_TRUE(TakeRunSwitches(args).help);
    EXPECT_EQ(args, (std::vector<std::string>{"C.exe", "1041"}));
  }
}

// Ambrel's /q is its own: listed, never taken out.
TEST(RunSwitchList, EverySwitchIsListedOnceWithItsTexts) {
  std::vector<std::string> names;
  for (const RunSwitch& entry : RunSwitchList()) {
    EXPECT_NE(std::string(entry.usage), "");
    EXPECT_NE(std::string(entry.effect), "");
    // An entry that neither program takes would be listed for nobody.
    EXPECT_TRUE(TakesSwitch(entry, "Ambrel") || TakesSwitch(entry, "Corvenna"));
    // The written form includes the value: in brackets where it may be left out, bare where it is
    // required.
    names.push_back(SwitchForm(entry));
  }
  for (const char* known : {"/q", "/qn", "/log[=<file>]", "/whatif", "/restartexitcode=<N>",
                            "/lockwait=<N>", "/?, /help"}) {
    // A count of exactly one catches a switch that was dropped as well as one listed twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), known), 1) << known;
  }
  std::vector<std::string> args = {"A.exe", "/q"};
  TakeRunSwitches(args);
  EXPECT_EQ(args, (std::vector<std::string>{"A.exe", "/q"}));
}

// The list the programs' texts and /? name is the list the switches are taken by.
TEST(TakeRunSwitches, TheNamedListIsTheTakenOne) {
  for (const RunSwitch& entry : RunSwitchList()) {
    // Entries without a take function are listed for the help text only and stay in the arguments.
    if (entry.take == nullptr)
      continue;
    const std::string name = entry.name;
    SCOPED_TRACE(name);
    // A switch that requires a value gets "=1", and the others run bare. The form comes from the
    // entry itself, so a newly listed switch is covered without a change here.
    std::vector<std::string> args = {
        "Corvenna.exe", entry.value == RunSwitch::Value::kRequired ? name + "=1" : name};
    TakeRunSwitches(args, true);
    EXPECT_EQ(std::vector<std::string>{"Corvenna.exe"}, args);
  }
}

// 86400 seconds are one day, and 86401 is already refused. 99999999999 does not fit 32 bits and
// has to be refused too, not cut down to some smaller wait.
TEST(TakeRunSwitches, LockWaitIsSecondsFrom0To86400) {
  struct Case {
    const char* arg;
    std::optional<std::uint32_t> seconds;  // none: malformed, the default stands
  } cases[] = {
      {"/lockwait=0", 0u},
      {"/LockWait=30", 30u},
      {"/lockwait=86400", 86400u},
      {"/lockwait=86401", std::nullopt},
      {"/lockwait=-1", std::nullopt},
      {"/lockwait=", std::nullopt},
      {"/lockwait=2s", std::nullopt},
      {"/lockwait=99999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    std::vector<std::string> args = {"A.exe", c.arg};
    const RunSwitches switches = TakeRunSwitches(args);
    // A refused value leaves the default wait in place, not a wait of zero.
    EXPECT_EQ(switches.lockWaitSeconds, c.seconds.value_or(kDefaultLockWaitSeconds));
    EXPECT_EQ(args, std::vector<std::string>{"A.exe"});
    // Stops here on a wrong count, since the next lines read element 0.
    ASSERT_EQ(switches.malformed.size(), c.seconds ? 0u : 1u);
    if (!c.seconds) {
      // The argument is kept as it was typed, so a message can quote it.
      EXPECT_EQ(switches.malformed[0].arg, c.arg);
      EXPECT_STREQ(switches.malformed[0].rule, kMalformedLockWait);
    }
  }
  std::vector<std::string> none = {"A.exe"};
  EXPECT_EQ(TakeRunSwitches(none).lockWaitSeconds, 300u) << "five minutes without the switch";
}

}  // namespace
}  // namespace run
