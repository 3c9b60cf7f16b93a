/*
 * Runs Framework against a FakePlatform and checks what it takes from the module path, the
 * user-interface language and the string table, and how it shows a message box. The first two
 * tests build a platform and a Framework for each case, because the fake's startup data must be in
 * place before AfxWinInit reads it. The other tests share a fixture that starts the framework once
 * in SetUp; they then change the fake's state between calls or read its call log.
 */
#include "run/framework.h"

#include <gtest/gtest.h>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace run {
namespace {

TEST(FrameworkStart, FailsWithoutAModuleHandleOrAModulePath) {
  struct Case {
    platform::ModuleHandle module;
    std::string modulePath;
    bool ok;
  } cases[] = {
      {platform::ModuleHandle{0x400000}, "C:\\pkg\\Ambrel.exe", true},
      {platform::ModuleHandle{}, "C:\\pkg\\Ambrel.exe", false},
      {platform::ModuleHandle{0x400000}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "module " << static_cast<std::uintptr_t>(c.module) << " ["
                                    << c.modulePath << "]");
    fake::FakePlatform os;
    os.startup.module = c.module;
    // The handle goes into the fake as well as into AfxWinInit, so each failing case differs from
    // the good one in a single input.
    os.startup.moduleFileName = c.modulePath;
    Framework framework(os);
    EXPECT_EQ(framework.AfxWinInit(c.module, "x", 0), c.ok);
  }
}

TEST(FrameworkTitle, IsTheModuleFileNameWithoutFolderAndExtension) {
  struct Case {
    bool shiftJis;
    std::string modulePath, title;
  } cases[] = {
      {false, "C:\\pkg\\Ambrel.exe", "Ambrel"},
      {false, "D:\\copy\\Ambrel (2).exe", "Ambrel (2)"},  // a renamed copy shows its own name
      {false, "C:\\pkg\\addon.v2.exe", "addon.v2"},
      {false, "C:\\my.pkg\\Ambrel", "Ambrel"},
      {true, "C:\\pkg\\\x95\x5C.exe", "\x95\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modulePath);
    fake::FakePlatform os;
    // Under Shift_JIS the bytes 95 5C are one character, so the 5C is no separator and the title
    // keeps both bytes; read byte by byte, the file name would begin after the 5C.
    if (c.shiftJis)
      os.locale.codePage = text::CodePage::ShiftJis();
    os.startup.moduleFileName = c.modulePath;
    Framework framework(os);
    ASSERT_TRUE(framework.AfxWinInit(os.startup.module, "x", 0));
    EXPECT_EQ(framework.AppTitle(), c.title);
  }
}

class FrameworkStarted : public testing::Test {
 protected:
  void SetUp() override {
    os.ui.AddString(1033, 102, "english");
    os.ui.AddString(1041, 102, "\x93\xFA\x96\x7B");
    ASSERT_TRUE(framework.AfxWinInit(os.startup.module, "Ambrel.exe", 0));
  }
  fake::FakePlatform os;
  // Declared after os because it is built from it: members are constructed in the order of their
  // declaration.
  Framework framework{os};
};

// The primary language, the low ten bits of the id, picks the table: 0x0811 & 0x3FF is 0x11, as it
// is for 1041 (0x0411). The ids 1031 and 2052 have another primary language and get table 1033.
TEST_F(FrameworkStarted, LoadsJapaneseOnlyForAJapaneseUserInterface) {
  struct Case {
    std::uint16_t uiLanguage;
    std::uint16_t tableLanguage;
    std::string text;
  } cases[] = {
      {1041, 1041, "\x93\xFA\x96\x7B"},
      {0x0811, 1041, "\x93\xFA\x96\x7B"},  // primary language 0x11, another sublanguage
      {1033, 1033, "english"},
      {1031, 1033, "english"},  // German has no table of its own
      {2052, 1033, "english"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uiLanguage);
    os.ui.threadUiLanguage = c.uiLanguage;
    EXPECT_EQ(framework.LoadResourceString(102), c.text);
    // Keeps back() below from being called on an empty list. The log grows from case to case, so
    // its last entry is the latest call.
    ASSERT_NE(os.calls.Count(fake::Op::kLoadStringA), 0u);
    EXPECT_EQ(os.calls.Each<fake::arg::LoadStringA::language>().back(), c.tableLanguage);
    EXPECT_EQ(os.calls.Each<fake::arg::LoadStringA::module>().back(), os.startup.module);
  }
}

TEST_F(FrameworkStarted, MissingEntryIsEmptyText) {
  os.ui.threadUiLanguage = 1041;
  EXPECT_EQ(framework.LoadResourceString(999), "");
  os.ui.strings.erase({1041, 102});  // no fallback to the English entry
  EXPECT_EQ(framework.LoadResourceString(102), "");
}

// A type that names no icon gets the warning icon, and one that names an icon keeps it.
TEST_F(FrameworkStarted, MessageBoxHasNoOwnerTheTitleAsCaptionAndAnIconAlways) {
  struct Case {
    std::uint32_t type, shown;
  } cases[] = {
      {win::kMbOk, win::kMbIconWarning},
      {win::kMbOk | win::kMbIconError, win::kMbIconError},
      {win::kMbOk | win::kMbIconInformation, win::kMbIconInformation},
      {win::kMbOk | win::kMbIconWarning, win::kMbIconWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    os.calls.Clear();
    framework.AfxMessageBox("text", c.type);
    const auto boxes = os.calls.Of<fake::Op::kMessageBoxA>();
    ASSERT_EQ(boxes.size(), 1u);
    const auto& [owner, text, caption, type] = boxes[0];
    EXPECT_EQ(owner, platform::WindowHandle{});
    EXPECT_EQ(text, "text");
    EXPECT_EQ(caption, "Ambrel");
    EXPECT_EQ(type, c.shown);
  }
}

}  // namespace
}  // namespace run
