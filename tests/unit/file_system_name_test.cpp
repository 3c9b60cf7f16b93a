// Windows' own cases of the name a path has; the contract suite holds the
// same cases to Wine.
#include "platform/file_system_name.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct NameCase {
  const char* path;
  const char* named;  // FileSystemPath
  const char* key;    // PathKey
};

TEST(FileSystemName, AsWindowsFormsIt) {
  const NameCase cases[] = {
      {"C:\\Host\\b.txt", "C:\\Host\\b.txt", "c:\\host\\b.txt"},
      {"C:\\Host\\b.txt.", "C:\\Host\\b.txt", "c:\\host\\b.txt"},
      {"C:\\Host\\b.txt. . ", "C:\\Host\\b.txt", "c:\\host\\b.txt"},
      {"C:\\Host\\b.txt  ", "C:\\Host\\b.txt", "c:\\host\\b.txt"},
      {"C:\\Host\\\\c.txt", "C:\\Host\\c.txt", "c:\\host\\c.txt"},
      {"C:/Host//c.txt", "C:\\Host\\c.txt", "c:\\host\\c.txt"},
      {"C:\\Host\\.\\c.txt", "C:\\Host\\c.txt", "c:\\host\\c.txt"},
      {"C:\\Host\\Prop\\..\\c.txt", "C:\\Host\\c.txt", "c:\\host\\c.txt"},
      {"C:\\..\\Host", "C:\\Host", "c:\\host"},
      // A folder's name loses one dot; a blank stays, and so does a second dot.
      {"C:\\Host.\\c.txt", "C:\\Host\\c.txt", "c:\\host\\c.txt"},
      {"C:\\Host..\\c.txt", "C:\\Host.\\c.txt", "c:\\host.\\c.txt"},
      {"C:\\Host \\c.txt", "C:\\Host \\c.txt", "c:\\host \\c.txt"},
      {"C:\\Host \\", "C:\\Host \\", "c:\\host "},
      {"C:\\Host.\\", "C:\\Host\\", "c:\\host"},
      {"C:\\Host\\", "C:\\Host\\", "c:\\host"},
      {"C:\\Host\\ . ", "C:\\Host\\", "c:\\host"},
      {"C:\\", "C:\\", "c:"},
      {"\\\\server\\share\\x.txt.", "\\\\server\\share\\x.txt", "\\\\server\\share\\x.txt"},
      {"setup.exe ", "setup.exe", "setup.exe"},
      {"..\\sub\\x.txt", "..\\sub\\x.txt", "..\\sub\\x.txt"},
      {"sub\\..\\..\\x.txt", "..\\x.txt", "..\\x.txt"},
      {"...", "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileSystemPath(text::CodePage::SingleByte(), c.path), c.named);
    EXPECT_EQ(PathKey(text::CodePage::SingleByte(), c.path), c.key);
  }
}

// A trail byte of 0x5C is no separator, and letters inside double-byte
// characters keep their case.
TEST(FileSystemName, DoubleByteCharactersStayWhole) {
  const text::CodePage cp = text::CodePage::ShiftJis();
  const std::string so = "\x83\x5C";         // katakana SO, whose trail byte is '\'
  const std::string katakanaA = "\x83\x41";  // its trail byte is 'A'
  EXPECT_EQ(FileSystemPath(cp, "C:\\" + so + "\\\\x.txt."), "C:\\" + so + "\\x.txt");
  EXPECT_EQ(PathKey(cp, "C:\\" + so + "\\"), "c:\\" + so);
  EXPECT_EQ(PathKey(cp, "C:\\" + so), "c:\\" + so);
  EXPECT_EQ(PathKey(cp, "C:\\A" + katakanaA + ".TXT"), "c:\\a" + katakanaA + ".txt");
}

}  // namespace
}  // namespace platform
