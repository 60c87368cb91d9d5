#include "console/line_console.h"

#include <sstream>

#include <gtest/gtest.h>

namespace velor {
namespace {

TEST(LineConsole, KeysAreTypedOnePerLine) {
  struct Case {
    std::string line;
    uint8_t scan;
    char ch;
  };
  const Case cases[] = {{"", 28, 13},        {"q", 16, 'q'},   {"Yes", 21, 'Y'},
                        {"<Down>", 80, 0},   {"\x1b[B", 80, 0}, {"\x1bOF", 79, 0},
                        {"\x1b[4~", 79, 0},  {"\x1b", 1, 27}};
  for (const auto& c : cases) {
    Key k = LineConsole::keyOfLine(c.line);
    EXPECT_EQ(k.scan, c.scan) << c.line;
    EXPECT_EQ(k.ch, c.ch) << c.line;
  }
}

TEST(LineConsole, ShowsTheMenuLineChangedRowsAndPromptsBeforeEachWait) {
  std::istringstream in("\x1b[99~\nq\nabc\n");
  std::ostringstream out;
  LineConsole con(in, out, 24);
  // A menu bar and a box with a highlighted title, as a tool draws them.
  con.setPosition(1, 1);
  con.write("  [menu]  Quit");
  con.setPosition(3, 10);
  con.write("| first |");
  con.setTextColor(15);
  con.setPosition(4, 11);
  con.write(" second");
  con.setTextColor(7);
  auto key = con.readKey();  // the unknown sequence is skipped: q is read
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ch, 'q');
  // The menu line last, right before the key is read.
  EXPECT_EQ(out.str(), "         | first |\n          >second\n  [menu]  Quit\n");
  // A line read: its prompt stays on the line typed on; nothing else changed.
  out.str("");
  con.setPosition(5, 1);
  con.write("<>");
  con.setPosition(5, 4);
  auto line = con.readLine(80);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "abc");
  EXPECT_EQ(out.str(), "<> ");
  // The reader's transcript of the typed line is not repeated.
  con.transcript("<> abc");
  con.transcript("a report line");
  EXPECT_EQ(out.str(), "<> a report line\n");
  EXPECT_FALSE(con.readKey());
}

TEST(LineConsole, ALineLongerThanItsLimitIsCutAndSaysSo) {
  std::istringstream in(std::string(85, 'x') + "\n");
  std::ostringstream out;
  LineConsole con(in, out, 24);
  con.setPosition(2, 1);
  con.write("<>");
  con.setPosition(2, 4);
  auto line = con.readLine(80);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), 80u);
  EXPECT_NE(out.str().find("\a The line is longer than 80 columns; columns 81 on are ignored.\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace velor
