#include "tools/help_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "console/console.h"
#include "core/command_table.h"
#include "core/errors.h"
#include "core/test_harness.h"
#include "core/text.h"
#include "tools/help_file.h"

namespace velor::help {
namespace {

// Binary mode keeps line ends as stored, which the exact comparison with docs/commands.md relies
// on. A file that cannot be opened gives an empty string, so it shows up as a failed check in the
// caller.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<CompileError> errorsOf(const std::string& text) {
  HelpSource src;
  std::vector<CompileError> errors;
  parseHelpSource(text, src, errors);
  return errors;
}

TEST(HelpCompiler, SyntaxOfTheSource) {
  // The first topic covers the blank-line rule: the blanks after the title and before the next
  // @topic go, but the escaped blank stays, and so does the plain blank before it, which is then
  // no longer at the end. That is why two empty strings close the expected lines.
  const char* text =
      "# a comment\n"
      "@topic Language\n"
      "\n"
      "first line\n"
      "\\# not a comment\n"
      "\\@ not a directive\n"
      "# a comment inside a topic\n"
      "  indented  \n"
      "\n"
      "\\\n"
      "\n"
      "@topic add, sub\n"
      "x\n"
      "@topic add\n"
      "y\n"
      "@topic sub\n"
      "z\n"
      "@message 5 6\n"
      "@see language, add, sub, sub, add\n"
      "shared text, with a box \xe2\x94\x80 line\n";
  HelpSource src;
  std::vector<CompileError> errors;
  ASSERT_TRUE(parseHelpSource(text, src, errors)) << (errors.empty() ? "" : errors[0].text);
  ASSERT_EQ(src.topics.size(), 4u);
  EXPECT_EQ(src.topics[0].title, "Language");
  EXPECT_EQ(src.topics[0].lines,
            (std::vector<std::string>{"first line", "# not a comment", "@ not a directive", "  indented", "",
                                      ""}));
  // The list splits into language / add / sub / sub / add. At the first "add" the joined "add,
  // sub" is topic 2 and uses up two pieces; the next "sub" is topic 4, since "sub, add" is no
  // title, and the last "add" is topic 3. The fifth slot stays 0.
  ASSERT_EQ(src.messages.size(), 1u);
  EXPECT_EQ(src.messages[0].codes, (std::vector<int>{5, 6}));
  // Titles match regardless of case; the longest run of pieces that forms a
  // title wins.
  EXPECT_EQ(src.messages[0].related, (std::array<int, 5>{1, 2, 4, 3, 0}));
}

TEST(HelpCompiler, LimitsAreReportedWithTheirLines) {
  struct Case {
    std::string source;
    int line;
    const char* fragment;
  };
  const std::string longTitle = "@topic " + std::string(21, 't') + "\nx\n";
  const std::string longTopicLine = "@topic T\n" + std::string(61, 'x') + "\n";
  const std::string longMessageLine = "@topic T\nx\n@message 1\n" + std::string(51, 'x') + "\n";
  std::string manyTopics;
  for (int k = 1; k <= 121; ++k) manyTopics += "@topic T" + std::to_string(k) + "\nx\n";
  std::string longTopic = "@topic T\n";
  // Too many lines in a block is only known when the block closes, and is reported at the line
  // that opened it: 1 for this topic, 3 for the long message below.
  for (int k = 0; k < 121; ++k) longTopic += "x\n";
  std::string longMessage = "@topic T\nx\n@message 1\n";
  for (int k = 0; k < 17; ++k) longMessage += "x\n";
  // Each row gives a source, the line of the expected error and a piece of its text. The pieces
  // are tied to the wording in the parser, so a reworded error needs its row changed too.
  const Case cases[] = {
      {longTitle, 1, "title of 21 characters"},
      {longTopicLine, 2, "topic line of 61 characters"},
      {longMessageLine, 4, "message line of 51 characters"},
      {manyTopics, 241, "more than 120 topics"},
      {longTopic, 1, "has 121 lines"},
      {longMessage, 3, "message of 17 lines"},
      {"@topic T\nx\n@message 304\nx\n", 3, "outside 0 .. 303"},
      {"@topic T\nx\n@message -1\nx\n", 3, "outside 0 .. 303"},
      {"@topic T\nx\n@message 1x\nx\n", 3, "not a number"},
      {"@topic T\nx\n@message 7\nx\n@message 7\ny\n", 5, "already has a message on line 3"},
      {"@topic T\nx\n@topic t\ny\n", 3, "already used on line 1"},
      {"@topic T\nx\n@message 1\n@see T, Nope\nx\n", 4, "no topic titled \"Nope\""},
      {"@topic A\nx\n@message 1\n@see A, A, A, A, A, A\nx\n", 4, "more than 5 related"},
      {"@topic T\nx\n@see T\n", 3, "@see outside a message"},
      {"@topic T\nx\n@message 1\n@see T\n@see T\nx\n", 5, "second @see"},
      {"stray\n@topic T\nx\n", 1, "text before the first"},
      {"@topic T\n\tx\n", 2, "tab character"},
      {"@topic T\nx \xe2\x82\xac\n", 2, "outside code page 437"},
      {"@topic T\n@topic U\nx\n", 1, "has no text"},
      {"@topic T\nx\n@message 2\n\n", 3, "message without text"},
      {"@topic\nx\n", 1, "without a title"},
      {"@topic T\nx\n@mesage 2\n", 3, "unknown directive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    auto errors = errorsOf(c.source);
    ASSERT_FALSE(errors.empty());
    bool found = false;
    for (const auto& e : errors)
      if (e.line == c.line && e.text.find(c.fragment) != std::string::npos) found = true;
    EXPECT_TRUE(found) << describe(errors[0], "src");
  }
  EXPECT_EQ(describe({12, "bad"}, "help.txt"), "help.txt:12: bad");
}

TEST(HelpCompiler, RoundTripGivesBackEveryTopicAndMessage) {
  std::string text;
  // 120 topics fill the title table to its limit. The lengths run through 1 to 7 lines, so a start
  // record that is off by one gives a wrong length or text.
  for (int k = 1; k <= 120; ++k) {
    text += "@topic Topic " + std::to_string(k) + "\n";
    for (int i = 1; i <= (k % 7) + 1; ++i)
      text += "topic " + std::to_string(k) + " line " + std::to_string(i) + "\n";
  }
  // Only multiples of 3 get a message. Code 303 is among them, so the last index entry, whose
  // message ends with the file itself, is tested as well.
  for (int c = 0; c <= 303; c += 3) {
    // The two related topics always differ: c % 120 is a multiple of 3 here and so never 119. Code
    // 303 gives 303 % 120 + 1 = 64.
    text += "@message " + std::to_string(c) + "\n@see Topic " + std::to_string(c % 120 + 1) +
            ", Topic 120\n";
    for (int i = 1; i <= (c % 4) + 1; ++i) text += "code " + std::to_string(c) + " / " + std::to_string(i) + "\n";
  }
  HelpSource src;
  std::vector<CompileError> errors;
  ASSERT_TRUE(parseHelpSource(text, src, errors));
  HelpFile f(buildHelpFile(src));
  ASSERT_EQ(f.topicCount(), 120);
  for (int k = 1; k <= 120; ++k) {
    EXPECT_EQ(trimRight(f.title(k)), "Topic " + std::to_string(k));
    ASSERT_EQ(f.topicLength(k), (k % 7) + 1) << k;
    for (int i = 1; i <= f.topicLength(k); ++i)
      EXPECT_EQ(trimRight(f.topicLine(k, i)), "topic " + std::to_string(k) + " line " + std::to_string(i));
  }
  for (int c = 0; c <= 303; ++c) {
    auto m = f.message(c);
    // A code without a message is given the same start record as the next code, an empty range
    // that must read back as no message.
    if (c % 3 != 0) {
      EXPECT_FALSE(m) << c;
      continue;
    }
    ASSERT_TRUE(m) << c;
    ASSERT_EQ(m->lines.size(), static_cast<size_t>(c % 4 + 1));
    // Together with the line count, the last line shows that the message ends where it should and
    // has not run into its neighbour.
    EXPECT_EQ(trimRight(m->lines.back()), "code " + std::to_string(c) + " / " + std::to_string(c % 4 + 1));
    EXPECT_EQ(m->related, (std::array<int, 5>{c % 120 + 1, 120, 0, 0, 0}));
  }
}

// --- The real help text --------------------------------------------------

std::string sourceDir() { return VELOR_SOURCE_DIR; }

// Each parse error becomes a test failure of its own, with file and line. The function returns a
// value, so it cannot use ASSERT macros; after a failure the callers go on with whatever was
// parsed.
HelpSource realSource() {
  HelpSource src;
  std::vector<CompileError> errors;
  bool ok = parseHelpSource(readText(sourceDir() + "/help/velor_help.txt"), src, errors);
  for (const auto& e : errors) ADD_FAILURE() << describe(e, "help/velor_help.txt");
  EXPECT_TRUE(ok);
  return src;
}

TEST(HelpText, CompilesAndTheCommandReferenceIsUpToDate) {
  HelpSource src = realSource();
  std::string committed = readText(sourceDir() + "/docs/commands.md");
  // Comparing inside EXPECT_TRUE makes a mismatch print the hint alone instead of both whole
  // documents.
  EXPECT_TRUE(committed == buildMarkdown(src))
      << "docs/commands.md is stale: run velorhlp --markdown help/velor_help.txt docs/commands.md";
}

TEST(HelpText, EveryCommandWordHasATopic) {
  HelpSource src = realSource();
  // The newline before each title and after every line lets the pattern below use "\n" as the
  // start and the end of a line.
  std::string all;
  for (const auto& t : src.topics) {
    all += "\n" + t.title + "\n";
    for (const auto& l : t.lines) all += l + "\n";
  }
  // Each command word must head a syntax line of some topic: the word at
  // the start of a line (after blanks), followed by a blank, "/" or the end.
  const char* words[] = {
      "define", "rename", "delete", "population", "transpose", "print", "read", "duplicate", "add",
      "sub", "mult", "zero", "unit", "scale", "type", "addsm", "rmvsm", "copysm", "stosm", "mask",
      "symmetrych", "beep", "errorcheck", "autopause", "deletefile", "readfile", "writefile",
      "readfem", "writefem", "newfiles", "partition", "frequency", "normalize", "reciprocal",
      "rearrange", "fileinput", "stepbystep", "interactiv", "mode", "time", "help", "reviewinpu",
      "reviewoutp", "reviewfile", "census", "stop", "dosoperati", "resume", "skip", "warn",
      "decomposit", "invert", "determinan", "solve", "femsolve", "factor", "eigen", "resetvelor",
      "bar2", "bar3", "beam2", "beam3", "axial2", "axial3", "pspring", "pmass", "material",
      "geopropert", "nodepoint", "dbc", "rbc", "f", "m", "femassembl", "setdof", "vector", "setbc",
      "femprint", "_", "rigidbody", "mptc", "sptc", "rotatexyz", "memberforc", "revisefem",
      "_addfem", "printdispl", "reactions", "orderdof", "newforce", "newbc", "ndspace", "ef", "em",
      "plotgroup", "plot"};
  // Catches a word lost from the list by accident; adding or removing one on purpose means
  // changing this count.
  EXPECT_EQ(std::size(words), 96u);
  for (const char* w : words) {
    // The optional letters let shortened entries such as "interactiv" match the full word. Words
    // go into the pattern unescaped, so one holding a regex character would need escaping.
    std::regex syntax("\n +" + std::string(w) + "[a-z]*([ /]|\n)");
    EXPECT_TRUE(std::regex_search(all, syntax)) << "no syntax line for \"" << w << "\"";
  }
}

// The step-by-step analysis of the "FE workflow" topic is what a user types
// first: its commands, run as they stand, must solve the example.
TEST(HelpText, TheFeWorkflowRunsAsWritten) {
  HelpSource src = realSource();
  const SourceTopic* topic = nullptr;
  for (const auto& t : src.topics)
    if (t.title == "FE workflow") topic = &t;
  ASSERT_NE(topic, nullptr);
  // Step lines hold the command in columns 4.. up to three blanks, then its
  // description; lines that only go on with a description start blank.
  std::string commands;
  for (const auto& l : topic->lines) {
    // The length test comes first because the columns are then indexed directly.
    const bool stepColumns = l.size() > 4 && l[0] == ' ' && l[2] == ' ' && l[3] != ' ';
    if (!stepColumns || (l[1] != ' ' && (l[1] < '1' || l[1] > '9'))) continue;
    // For " 2 beep   sounds the bell" the gap is found at index 7, so 7 - 3 = 4 characters,
    // "beep", are taken. Without a gap the count is huge and substr takes the rest of the line.
    std::string cmd = l.substr(3, l.find("   ", 3) - 3);
    // The prefix test leaves out plotgroup as well as plot.
    if (cmd.rfind("plot", 0) == 0) continue;  // the plot view waits for keys
    commands += cmd + "\n";
  }
  // Guards the column filter: if the topic's layout changed and no steps were picked out, the run
  // below would prove nothing.
  ASSERT_NE(commands.find("femsolve"), std::string::npos) << commands;
  velor::testing::TestSession t;
  EXPECT_EQ(t.run(commands), 0) << commands << t.printFile();
  const std::string out = t.printFile();
  EXPECT_NE(out.find("Displacement"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

// The syntax lines that open a command topic (the lines indented by two
// blanks before its first prose line) are what a reader copies: each must
// begin with a word the command table recognises (or name one of the
// programs), and every command word of the table must open one of them.
TEST(HelpText, SyntaxLinesFollowTheCommandTable) {
  HelpSource src = realSource();
  std::set<int> documented;
  for (const auto& t : src.topics) {
    for (const auto& l : t.lines) {
      if (l.size() < 3 || l[0] != ' ' || l[1] != ' ' || l[2] == ' ') break;
      const size_t end = l.find_first_of(" /[", 2);
      std::string word = l.substr(2, end == std::string::npos ? std::string::npos : end - 2);
      // The topics on starting the programs show their command lines.
      if (word == "velor" || word == "velordoc" || word == "velorhlp") break;
      const std::string typed = word.substr(0, 10);
      const int entry = matchCommand(typed, word[0]);
      EXPECT_NE(entry, 0) << "topic \"" << t.title << "\": syntax line of an unknown command: " << l;
      documented.insert(entry);
    }
  }
  for (int i = 1; i <= kCommandCount; ++i) {
    if (kCommandTable[i].word.empty()) continue;
    EXPECT_TRUE(documented.count(i)) << "no syntax line for \"" << kCommandTable[i].word << "\"";
  }
}

// The samples of output in the result topics are real: run the bundled
// example a topic names, and every sample line (a header line indented by
// one blank, the rows under it indented by three and numbered) must stand
// at the start of a line of its print file.
TEST(HelpText, ResultSamplesAreRealOutput) {
  HelpSource src = realSource();
  for (const char* title : {"printdispl", "reactions", "memberforc", "diagram"}) {
    const SourceTopic* topic = nullptr;
    for (const auto& t : src.topics)
      if (t.title == title) topic = &t;
    ASSERT_NE(topic, nullptr) << title;
    std::string all;
    for (const auto& l : topic->lines) all += l + "\n";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex(R"(examples/(\w+))"))) << title;
    velor::testing::TestSession run;
    run.run(readText(sourceDir() + "/examples/" + m[1].str() + ".dat"));
    std::vector<std::string> printed;
    std::istringstream out(run.printFile());
    for (std::string line; std::getline(out, line);) printed.push_back(line);
    int rows = 0;
    bool inSample = false;
    for (const auto& l : topic->lines) {
      const bool header = l.size() > 1 && l[0] == ' ' && l[1] != ' ';
      const bool row = inSample && l.size() > 4 && l.rfind("   ", 0) == 0 && std::isdigit(static_cast<unsigned char>(l[3]));
      if (!header && !row) {
        inSample = false;
        continue;
      }
      inSample = true;
      rows += row ? 1 : 0;
      bool found = false;
      for (const auto& p : printed) found = found || p.rfind(l, 0) == 0;
      EXPECT_TRUE(found) << title << ": sample line not in the output of examples/" << m[1] << ": \"" << l << "\"";
    }
    EXPECT_GE(rows, 2) << title << " shows no sample rows";
  }
}

// Every message opens with its own code, so that a reader can look it up
// and the help's references to numbers lead to it.
TEST(HelpText, EveryMessageNamesItsCodeFirst) {
  HelpSource src = realSource();
  for (const auto& m : src.messages) {
    ASSERT_FALSE(m.lines.empty());
    EXPECT_EQ(m.codes.size(), 1u) << m.lines[0] << ": a message of its own for each code";
    const std::string lead = "error " + std::to_string(m.codes[0]) + ": ";
    EXPECT_EQ(m.lines[0].rfind(lead, 0), 0u) << m.lines[0];
  }
}

// Every code the program can raise: the literal codes of raiseError calls in
// the sources, and the named codes of errors.h.
void collectRaisedCodes(std::set<int>& codes) {
  std::regex literal(R"(raiseError\(\s*\w+\s*,\s*(\d+)\s*\))");
  std::regex named(R"(\bk\w+ = (\d+),)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceDir() + "/src")) {
    if (!entry.is_regular_file()) continue;
    auto ext = entry.path().extension();
    if (ext != ".cc" && ext != ".h") continue;
    if (entry.path().filename().string().find("_test") != std::string::npos) continue;
    std::string text = readText(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
      codes.insert(std::stoi((*it)[1]));
    if (entry.path().filename() == "errors.h") {
      // The named codes are the enumerators of namespace err.
      size_t from = text.find("namespace err {");
      size_t to = text.find("}  // namespace err");
      ASSERT_NE(from, std::string::npos);
      ASSERT_NE(to, std::string::npos);
      std::string block = text.substr(from, to - from);
      for (std::sregex_iterator it(block.begin(), block.end(), named), end; it != end; ++it)
        codes.insert(std::stoi((*it)[1]));
    }
  }
}

TEST(HelpText, EveryRaisedCodeHasAMessage) {
  HelpSource src = realSource();
  std::set<int> documented;
  for (const auto& m : src.messages) {
    documented.insert(m.codes.begin(), m.codes.end());
    // Related topics are filled in from slot 0, so a zero there means the message has none.
    EXPECT_NE(m.related[0], 0) << "message of code " << m.codes[0] << " names no related topic";
  }
  std::set<int> raised;
  collectRaisedCodes(raised);
  // Without this, a scan that found no codes would let the loop below pass with nothing checked.
  EXPECT_GE(raised.size(), 1u);
  for (int c : raised) EXPECT_TRUE(documented.count(c)) << "code " << c << " has no message";
}

}  // namespace
}  // namespace velor::help
