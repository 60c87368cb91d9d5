// The headless transcript: each line without its trailing blanks, printable
// ASCII as it is and every other byte as the UTF-8 of its code-page-437 glyph.
#include "console/headless_console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace velor {
namespace {

std::string repeat(const std::string& text, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += text;
  return out;
}

TEST(HeadlessConsole, TranscriptLinesAreTrimmedAndEncoded) {
  const std::string block = "\xDC";  // lower half block
  const std::string smile = "\x01";  // a glyph below 32
  struct Case {
    std::string line, want;
  } cases[] = {
      {"", ""},
      {"    ", ""},
      {" stop   ", " stop"},
      {"a  b", "a  b"},
      {block + block + "  ", "\u2584\u2584"},
      {"x" + block + "y", "x\u2584y"},
      {" " + smile + " \x7F\xFF", " \u263A \u2302\u00A0"},
      {"tab\there", "tab\u25CBhere"},
      {std::string(80, '-'), std::string(80, '-')},
      {std::string(300, '-') + "   ", std::string(300, '-')},
      {repeat(block, 150) + " x", repeat("\u2584", 150) + " x"},
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    HeadlessConsole con(in, &out);
    con.transcript(c.line);
    con.flush();
    EXPECT_EQ(out.str(), c.want + "\n") << c.line;
  }
}

TEST(HeadlessConsole, ALineIsAKeyWhenItIsEmptyOneCharacterAKeyNameOrYesOrNo) {
  struct Case {
    std::string_view line;
    bool key;
  } cases[] = {
      {"", true},       {"y", true},     {"N", true},          {"<Esc>", true},   {"<PgDn>", true},
      {"yes", true},    {"No", true},    {"nodepoint 1", false}, {"yes!", false}, {"<Nope>", false},
      {"fileinput", false}, {"  ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadlessConsole::lineIsAKey(c.line), c.key) << "[" << c.line << "]";
}

// Looking at the next line keeps it for the read that follows, a key read
// or a line read, and the end of the input still reads as nothing.
TEST(HeadlessConsole, LookingAtTheNextLineKeepsItForTheNextRead) {
  std::istringstream in("nodepoint 1\r\nq\n");
  HeadlessConsole con(in, nullptr);
  EXPECT_FALSE(con.nextInputIsAKey());
  EXPECT_FALSE(con.nextInputIsAKey()) << "asking again reads no further";
  EXPECT_EQ(con.readLine(80), "nodepoint 1");
  EXPECT_TRUE(con.nextInputIsAKey());
  auto key = con.readKey();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ch, 'q');
  EXPECT_TRUE(con.nextInputIsAKey());
  EXPECT_FALSE(con.readKey());
}

TEST(HeadlessConsole, AReadyMarkerTellsEveryWaitOnceAndWhatItWaitsFor) {
  std::istringstream in("print A\nq\n\n");
  std::ostringstream out;
  HeadlessConsole con(in, &out);
  con.setReadyMarker("@@R@@");
  EXPECT_FALSE(con.nextInputIsAKey());
  EXPECT_EQ(con.readLine(80), "print A") << "the held line is read without a second wait";
  ASSERT_TRUE(con.readKey());
  EXPECT_TRUE(con.readLine(80));
  EXPECT_FALSE(con.readLine(80));
  EXPECT_EQ(out.str(), "@@R@@ key-or-line\n@@R@@ key\n@@R@@ line\n@@R@@ line\n");
}

TEST(HeadlessConsole, WithoutAMarkerWaitsWriteNothing) {
  std::istringstream in("q\n");
  std::ostringstream out;
  HeadlessConsole con(in, &out);
  ASSERT_TRUE(con.readKey());
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace velor
