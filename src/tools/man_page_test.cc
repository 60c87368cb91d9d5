/*
 * Checks how help topics turn into roff and how a template's insert lines are replaced by them.
 * The small tests give hand-built lines and topics to roffOfLines and buildManPage and compare the
 * whole output, or the error's text and template line. The last test parses the real help source
 * and expands both page templates, read from the source tree, so that an insert line naming a
 * topic or bound the help source lacks fails here. It renders its expected text with roffOfLines
 * too, so the escaping itself is proved only by the earlier tests.
 */
#include "tools/man_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velor::help {
namespace {

// Neighbouring indented lines share one .nf and .fi pair, which is closed even when the topic ends
// inside it. Two blank lines in a row give a single .PP, and a blank first line gives none.
TEST(ManPage, TopicLinesBecomeFilledTextKeptBlocksAndParagraphs) {
  struct Case {
    std::vector<std::string> lines;
    std::string roff;
  } cases[] = {
      {{"Plain words", "go on here."}, "Plain words\ngo on here.\n"},
      {{"A list:", "  a   one", "  b   two", "After it."}, "A list:\n.nf\n  a   one\n  b   two\n.fi\nAfter it.\n"},
      {{"First.", "", "", "Second."}, "First.\n.PP\nSecond.\n"},
      {{"  kept", "", "filled"}, ".nf\n  kept\n.fi\n.PP\nfilled\n"},
      {{"", "Leading blanks are dropped."}, "Leading blanks are dropped.\n"},
      {{"  only kept"}, ".nf\n  only kept\n.fi\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(roffOfLines(c.lines), c.roff) << c.lines.front();
}

// The expected strings carry C++ escapes: "\\e" is the two characters that make troff print a
// backslash. The three marker bytes are one UTF-8 character, U+2584, and must come out as one
// escape, not three.
TEST(ManPage, CharactersThatTroffWouldReadAsRequestsAreEscaped) {
  struct Case {
    std::string line, roff;
  } cases[] = {
      {"--headless and -3", "\\-\\-headless and \\-3\n"},
      {"c:\\w path", "c:\\ew path\n"},
      {".prt at the start", "\\&.prt at the start\n"},
      {"'quoted' at the start", "\\&'quoted' at the start\n"},
      {"marked A\xE2\x96\x84 here", "marked A\\[u2584] here\n"},  // the marker character
      {"trailing blanks   ", "trailing blanks\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(roffOfLines({c.line}), c.roff) << c.line;
}

TEST(ManPage, InsertLinesTakeTheTopicOfThatTitle) {
  HelpSource src;
  src.topics.push_back({"Exit status", {"0  done", "  1  failed"}, 1});
  std::string out;
  std::vector<CompileError> errors;
  ASSERT_TRUE(buildManPage(src, ".SH EXIT STATUS\n@insert exit STATUS\n.SH END\n", out, errors));
  EXPECT_EQ(out, ".SH EXIT STATUS\n0  done\n.nf\n  1  failed\n.fi\n.SH END\n");

  EXPECT_FALSE(buildManPage(src, ".TH X 1\n@insert Exit codes\n", out, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 2);
  EXPECT_EQ(errors[0].text, "no help topic \"Exit codes\"");
}

TEST(ManPage, InsertLinesCanTakeAPartOfTheTopic) {
  HelpSource src;
  src.topics.push_back({"Keys", {"In VELOR only.", "  Up    back", "  Down  on", "Said elsewhere."}, 1});
  struct Case {
    std::string line, roff;
  } cases[] = {
      {"@insert Keys | from \"Up\"", ".nf\n  Up    back\n  Down  on\n.fi\nSaid elsewhere.\n"},
      {"@insert Keys | before \"Said\"", "In VELOR only.\n.nf\n  Up    back\n  Down  on\n.fi\n"},
      {"@insert Keys | from \"Up\" | before \"Said\"", ".nf\n  Up    back\n  Down  on\n.fi\n"},
      {"@insert keys|before \"Down\"|from \"In\"", "In VELOR only.\n.nf\n  Up    back\n.fi\n"},
  };
  // The last case gives the bounds in reverse order and without blanks around the bars: the result
  // depends on neither.
  for (const auto& c : cases) {
    std::string out;
    std::vector<CompileError> errors;
    EXPECT_TRUE(buildManPage(src, c.line + "\n", out, errors)) << c.line;
    EXPECT_EQ(out, c.roff) << c.line;
  }
  struct Bad {
    std::string line, error;
  } bad[] = {
      {"@insert Keys | from \"Left\"", "no line of \"Keys\" begins with \"Left\""},
      {"@insert Keys | from \"Down\" | before \"Up\"", "no line of \"Keys\" begins with \"Up\""},
      {"@insert Keys | after \"Up\"", "expected from \"TEXT\" or before \"TEXT\": after \"Up\""},
      {"@insert Keys | from Up", "expected from \"TEXT\" or before \"TEXT\": from Up"},
      {"@insert Keys | from \"", "expected from \"TEXT\" or before \"TEXT\": from \""},
  };
  // The end bound is looked for only after the start: "Up" does begin a line of the topic, but one
  // before "Down", so that pair is an error.
  for (const auto& b : bad) {
    std::string out;
    std::vector<CompileError> errors;
    EXPECT_FALSE(buildManPage(src, ".TH X 1\n" + b.line + "\n", out, errors)) << b.line;
    ASSERT_EQ(errors.size(), 1u) << b.line;
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[0].text, b.error);
  }
}

// A file that cannot be opened gives an empty string, not an error; callers must check for that.
std::string readSource(const std::string& rel) {
  std::ifstream in(std::string(VELOR_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ManPage, TheTemplatesInsertOnlyTopicsOfTheRealHelpSource) {
  HelpSource src;
  std::vector<CompileError> errors;
  ASSERT_TRUE(parseHelpSource(readSource("help/velor_help.txt"), src, errors));
  for (const char* page : {"man/velor.1.in", "man/velordoc.1.in"}) {
    std::string templ = readSource(page);
    ASSERT_FALSE(templ.empty()) << page;
    std::string out;
    EXPECT_TRUE(buildManPage(src, templ, out, errors)) << page << ": "
                                                      << (errors.empty() ? "" : describe(errors[0], page));
    // The exit statuses are told once, in the help source: velor(1) shows
    // the interpreter's, velordoc(1) VELORdoc's.
    for (const auto& t : src.topics) {
      if (t.title != "Exit status") continue;
      // rfind with position 0 can match only at the start of the line, so this is a prefix test.
      auto doc = std::find_if(t.lines.begin(), t.lines.end(),
                              [](const std::string& l) { return l.rfind("VELORdoc ends", 0) == 0; });
      ASSERT_NE(doc, t.lines.end());
      const bool velordoc = std::string(page) == "man/velordoc.1.in";
      // The line found opens the second part and is left out of the first, so the two parts share
      // no line.
      const std::vector<std::string> part = velordoc ? std::vector<std::string>(doc, t.lines.end())
                                                     : std::vector<std::string>(t.lines.begin(), doc);
      EXPECT_NE(out.find(roffOfLines(part)), std::string::npos) << page;
    }
  }
}

}  // namespace
}  // namespace velor::help
