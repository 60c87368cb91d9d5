/*
 * Checks how typed text becomes a command with sorted arguments, and what happens when it cannot.
 * The tokenizer tests mostly put text straight into ctl.argLine and call tokenize; the reader
 * tests pass whole lines through a TestSession, with run giving the command file and keys the
 * keyboard lines. Results are read back from the control record, the print file and the
 * transcript. The argument arrays and the error queue count from 1. The table tests pin the entry
 * numbers that the reader tests expect in cmdNumber.
 */
#include "core/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/command_table.h"
#include "core/format.h"
#include "core/test_harness.h"
#include "matrix/library.h"

namespace velor {
namespace {

using testing::TestSession;

// Tokenizes an argument text the way the reader does for a command line.
void tokenizeText(TestSession& t, std::string_view text) {
  // Old text must go first, since the loop below writes just as many columns as the new line has.
  t.s.ctl.argLine.clear();
  std::string line = "x " + std::string(text);
  // Columns count from 1 and the string from 0. The "x " prefix takes two of the 82 columns, so 80
  // characters of a test text fit and the rest would be dropped without notice.
  for (int c = 1; c <= 82 && c <= static_cast<int>(line.size()); ++c) t.s.ctl.argLine(c) = line[c - 1];
  // The x holds the place of a command word; blanked, it cannot become a token itself.
  t.s.ctl.argLine(1) = ' ';
  // Callers look at the first queued code, so one left from before would hide the new one. The
  // result of tokenize is dropped here; tests needing it call tokenize themselves.
  t.s.ctl.nErrors = 0;
  tokenize(t.s, 0);
}

// Joins the names in argument order with commas, so one comparison checks both content and order;
// no names give an empty string.
std::string names(const ControlRecord& c) {
  std::string r;
  for (int k = 1; k <= c.nNames; ++k) r += (k > 1 ? "," : "") + c.argNames[k].str();
  return r;
}

// The limits show in the rows: the 21st name queues 59 with 20 kept, and the third file name
// queues 60 with two kept. In "1.0E39 2." the refused real queues 63 but the one after it is still
// stored.
TEST(Tokenizer, ClassifiesTokens) {
  struct Case {
    std::string_view text;
    int ints, reals, nNames, files;
    std::string_view nameList;
    int firstError;
  } cases[] = {
      {"a, b | c (d)", 0, 0, 4, 0, "a,b,c,d", 0},
      {"1.5", 0, 1, 0, 0, "", 0},
      {"15", 1, 0, 0, 0, "", 0},
      {"x.dat c:\\w", 0, 0, 0, 2, "", 0},
      {"1.5.6", 0, 0, 0, 0, "", 63},
      {"1E5", 0, 0, 1, 0, "1E5", 0},
      {"-3 +4 2#1011", 3, 0, 0, 0, "", 0},
      {"12abc 16#FF", 0, 0, 2, 0, "12abc,16#FF", 0},
      {"5-3", 0, 0, 0, 0, "", 62},
      {"K ! comment A B", 0, 0, 1, 0, "K", 0},
      {"a b c d e f g h i j k l m n o p q r s t u", 0, 0, 20, 0, "", 59},
      {"a.b c.d e.f", 0, 0, 0, 2, "", 60},
      // A real must fit the 32-bit values it is stored in.
      {"1.0E39 2.", 0, 1, 0, 0, "", 63},
      {"-5.E38", 0, 0, 0, 0, "", 63},
      {"3.0E38 -3.4E38 1.0E-50", 0, 3, 0, 0, "", 0},
  };
  for (const auto& k : cases) {
    // A new session for each row keeps counts and codes of one case out of the next.
    TestSession t;
    tokenizeText(t, k.text);
    const ControlRecord& c = t.s.ctl;
    SCOPED_TRACE(std::string(k.text));
    EXPECT_EQ(c.nInts, k.ints);
    EXPECT_EQ(c.nReals, k.reals);
    EXPECT_EQ(c.nNames, k.nNames);
    EXPECT_EQ(c.nFiles, k.files);
    // An empty list means the names are not compared, as in the row of 21 letters; their count has
    // been checked already.
    if (!k.nameList.empty()) {
      EXPECT_EQ(names(c), k.nameList);
    }
    EXPECT_EQ(c.nErrors > 0 ? c.errCodes[1] : 0, k.firstError);
  }
}

TEST(Tokenizer, ValuesAndTokenIndexes) {
  TestSession t;
  tokenizeText(t, "A 2#1011 -7 2.5 x.DAT");
  const ControlRecord& c = t.s.ctl;
  ASSERT_EQ(c.nInts, 2);
  EXPECT_EQ(c.argInts[1], 88);  // 1011 aligned to seven binary digits
  EXPECT_EQ(c.intTok[1], -2);   // bit patterns carry a negative token index
  EXPECT_EQ(c.argInts[2], -7);
  // Token indexes run over all kinds together: A is 1, 2#1011 is 2, -7 is 3, 2.5 is 4 and x.DAT is
  // 5.
  EXPECT_EQ(c.intTok[2], 3);
  EXPECT_FLOAT_EQ(c.argReals[1], 2.5f);
  EXPECT_EQ(c.realTok[1], 4);
  EXPECT_EQ(c.argFiles[1].str(), "x.dat");        // lower case
  EXPECT_EQ(c.argFilesAsTyped[1].str(), "x.DAT");  // as typed
  EXPECT_EQ(c.nTokens, 5);
}

// Integers and reals come out of the tokenizer exactly as the format
// engine reads them, to the last bit (the sign of a zero included), and are
// refused where it refuses them.
TEST(Tokenizer, NumbersAreReadAsTheFormatEngineReadsThem) {
  const std::string_view integers[] = {"0",     "+0",     "-0",        "7",          "-32768", "32767", "32768",
                                       "-32769", "00012", "123456789", "1234567890", "+",      "-",     "-+5"};
  for (std::string_view tok : integers) {
    SCOPED_TRACE(std::string(tok));
    TestSession t;
    tokenizeText(t, tok);
    const ControlRecord& c = t.s.ctl;
    const auto v = fmt::readInteger(tok);
    // The stored range is that of a signed 16-bit integer, so 32767 is kept while 32768 must be
    // refused with 62 even where the format engine can read it.
    if (v && *v >= -32768 && *v <= 32767) {
      ASSERT_EQ(c.nInts, 1);
      EXPECT_EQ(c.argInts[1], *v);
      EXPECT_EQ(c.nErrors, 0);
    } else {
      EXPECT_EQ(c.nInts, 0);
      EXPECT_EQ(c.nErrors > 0 ? c.errCodes[1] : 0, 62);
    }
  }
  const std::string_view reals[] = {
      "1.5",  "-1.5",   ".5",     "5.",      "-.0",  "0.0",  "+0.25", "0.1",        "0.3",  "2.675",
      "1.01", "9.999999", "16777217.0", "0.000000000000001", "123456789012345.", "1234567890123456.",
      "0.100000001490116", "3.40282356779733", "340282356779733661637539395458142568448.0",
      "0.33333333333333333", "1.5.", "..5", "+.", "-",
  };
  for (std::string_view tok : reals) {
    SCOPED_TRACE(std::string(tok));
    TestSession t;
    tokenizeText(t, tok);
    const ControlRecord& c = t.s.ctl;
    const auto v = fmt::readReal(tok);
    // The lone "-" has no decimal point and so is tried as an integer; the list above covers it.
    if (tok.find('.') == std::string_view::npos) continue;  // not a real token
    // The value must survive narrowing to float. The 39-digit entry, read exactly, lies halfway
    // between the largest float and 2^128; the cast rounds that tie to infinity, so 63 is
    // expected.
    if (v && !std::isinf(static_cast<float>(*v))) {
      ASSERT_EQ(c.nReals, 1);
      const float expected = static_cast<float>(*v);
      // Compares the bytes because == would accept 0.0 where "-.0" must give a negative zero.
      EXPECT_EQ(std::memcmp(&c.argReals[1], &expected, sizeof expected), 0) << c.argReals[1] << " " << expected;
      EXPECT_EQ(c.nErrors, 0);
    } else {
      EXPECT_EQ(c.nReals, 0);
      EXPECT_EQ(c.nErrors > 0 ? c.errCodes[1] : 0, 63);
    }
  }
}

TEST(Tokenizer, FileNameLengthAsTyped) {
  // The field holds 30 characters; the length typed tells a cut name.
  TestSession t;
  // The first name has 34 characters and loses "._mz"; the second has exactly 30 and fits. A
  // length above 30 is thus the sign of a cut name.
  tokenizeText(t, "results/frame_analysis_case_01._mz results/frame_analysis_c01._mz");
  const ControlRecord& c = t.s.ctl;
  ASSERT_EQ(c.nFiles, 2);
  EXPECT_EQ(c.argFilesAsTyped[1].str(), "results/frame_analysis_case_01");
  EXPECT_EQ(c.argFileLen[1], 34);
  EXPECT_EQ(c.argFileLen[2], 30);
}

// Digits fill seven places from the left: 2#1 becomes 1000000, which is 64, and 2#1011 becomes
// 1011000, 64 + 16 + 8 = 88. Leading zeros count as places, so 2#0000001 stays 1.
TEST(Tokenizer, BitPatternAlignment) {
  struct Case {
    std::string_view text;
    int value;
  } cases[] = {{"2#1", 64}, {"2#1100000", 96}, {"2#1011", 88}, {"2#0000001", 1}};
  for (const auto& k : cases) {
    TestSession t;
    tokenizeText(t, k.text);
    ASSERT_EQ(t.s.ctl.nInts, 1) << k.text;
    EXPECT_EQ(t.s.ctl.argInts[1], k.value) << k.text;
  }
}

// Text after the terminator does not matter. One session serves all three calls and the test
// resets nothing between them, so the final count is what stands after the third.
TEST(Tokenizer, DataTerminatorsAndShortText) {
  TestSession t;
  t.s.ctl.argLine.set("end of data");
  EXPECT_EQ(tokenize(t.s, 0), 1);
  t.s.ctl.argLine.set("* note");
  EXPECT_EQ(tokenize(t.s, 0), 1);
  t.s.ctl.argLine.set("12");
  EXPECT_EQ(tokenize(t.s, 0), 0);
  EXPECT_EQ(t.s.ctl.errCodes[1], 0);
  EXPECT_EQ(t.s.ctl.nErrors, 1);
}

TEST(Tokenizer, MoreThanFiftyIntegersAreDroppedSilently) {
  TestSession t;
  std::string text = "type";
  // On one line this would take 4 + 9 * 2 + 46 * 3 = 160 columns, twice what a line may hold. A
  // continuation after 15, 30 and 45 keeps each line short and makes it one command of four lines.
  for (int i = 1; i <= 55; ++i) text += " " + std::to_string(i) + (i % 15 == 0 ? " &\n" : "");
  t.one(text + "\n");
  EXPECT_EQ(t.s.ctl.nInts, 50);
  EXPECT_EQ(t.s.ctl.argInts[50], 50);
  EXPECT_EQ(t.s.ctl.nErrors, 0);
}

TEST(CommandTable, HasTheHundredEntries) {
  int blank = 0;
  // Entry numbers start at 1 and are what cmdNumber holds, so moving an entry changes which
  // command a word selects.
  for (int i = 1; i <= kCommandCount; ++i) {
    const auto& e = kCommandTable[i];
    if (e.word.empty()) {
      ++blank;
      EXPECT_EQ(e.len, 0);
    } else {
      EXPECT_LE(e.word.size(), 10u);
      EXPECT_EQ(e.len, e.word.size()) << e.word;
    }
  }
  EXPECT_EQ(blank, 4);
  EXPECT_EQ(kCommandTable[55].word, "femsolve");
  EXPECT_EQ(kCommandTable[55].variant, 7);
  EXPECT_EQ(kCommandTable[26].operands, -1);
}

// A shortened or lengthened word selects nothing: "defin" and "definex" both give 0. Only
// "printdispl" gives 89, not "printdis".
TEST(CommandTable, WordMatching) {
  struct Case {
    std::string_view word;
    int expected;
  } cases[] = {
      {"print", 6},       {"printdispl", 89}, {"printdis", 0}, {"symmetrych", 21},
      {"define", 1},      {"defin", 0},       {"definex", 0},  {"f", 74},
      {"m", 75},          {"mask", 20},       {"stop", 46},    {"interactiv", 38},
      {"_", 81},          {"_addfem", 88},    {"plot", 100},   {"plotgroup", 99},
  };
  for (const auto& k : cases) EXPECT_EQ(matchCommand(k.word, k.word[0]), k.expected) << k.word;
  // Kept out of the loop because word[0] must not be read from an empty view; the blank is passed
  // as the first character instead.
  EXPECT_EQ(matchCommand("", ' '), cmd::kBlankEntry);
}

TEST(Reader, RecognisesCommandsAndOptions) {
  TestSession t;
  // Its first ten letters in lower case are "printdispl", the longest form a table word can have,
  // so the long spelling selects the same entry.
  t.one("PRINTDISPLACEMENT u f\n");
  EXPECT_EQ(t.s.ctl.cmdNumber, 89);
  t.one("printdispl u f\n");
  EXPECT_EQ(t.s.ctl.cmdNumber, 89);
  // printdispl itself refuses a model without equations; the words were
  // recognised all the same.
  EXPECT_EQ(t.one("delete/a\n"), 0);
  EXPECT_EQ(t.s.ctl.cmdNumber, 3);
  // Counted from 1, the slash of "delete/a" is in column 7; the expected 8 is the column of the
  // option letter.
  EXPECT_EQ(t.s.ctl.slashPos, 8);
}

TEST(Reader, ErrorsOfTheCommandLine) {
  struct Case {
    std::string_view line;
    int code;
  } cases[] = {
      {"printdis u f\n", 24},
      {"add A (B\n", 25},
      {"mult\n", 139},
      {"mult 1 2 3\n", 139},
      {"errorcheck 24 25\n", 24},
  };
  for (const auto& k : cases) {
    TestSession t;
    t.run(k.line);
    EXPECT_EQ(t.s.ctl.errorMenus, 1) << k.line;
    // I5 right-justifies the code in five columns, so 24 is looked for as "Error_Code =   24".
    // Only the first code of the list is matched, which is why "errorcheck 24 25" expects 24.
    EXPECT_NE(t.printFile().find("Error_Code =" + fmt::format("(I5)", k.code)), std::string::npos)
        << k.line << t.printFile();
  }
}

TEST(Reader, ErrorcheckListsEveryCode) {
  TestSession t;
  t.run("errorcheck 24 25\n");
  EXPECT_NE(t.transcript().find(" Error #   24"), std::string::npos);
  EXPECT_NE(t.transcript().find(" Error #   25"), std::string::npos);
  EXPECT_NE(t.printFile().find("Error_Code =   24   25"), std::string::npos);
  EXPECT_EQ(t.s.ctl.nErrors, 0);  // the menu empties the queue
}

TEST(Reader, ErrorQueueKeepsTheFirstEight) {
  TestSession t;
  // Nine codes go in and eight are kept. The print file breaks the list after six, so 7 and 8
  // stand at the end of a second row and 9 appears nowhere.
  t.run("errorcheck 1 2 3 4 5 6 7 8 9\n");
  EXPECT_NE(t.printFile().find("Error_Code =    1    2    3    4    5    6"), std::string::npos);
  std::string p = t.printFile();
  EXPECT_NE(p.find("    7    8\n"), std::string::npos) << p;
  EXPECT_EQ(p.find("    9\n"), std::string::npos);
}

TEST(Reader, CommentsAndBlankEntry) {
  TestSession t;
  // The single error menu expected below also shows that the comment line raises nothing itself.
  t.one("* a comment\n   5 6\n");
  // "   5 6" begins with a blank: it is entry 57, which has three operands
  // and needs a name, so it fails with 139.
  EXPECT_EQ(t.s.ctl.errorMenus, 1);
  EXPECT_NE(t.printFile().find("Error_Code =  139"), std::string::npos);
}

TEST(Reader, SkipAndResume) {
  TestSession t;
  t.run("skip\nnosuchcommand\nRESUME\nnosuchcommand2\n");
  EXPECT_TRUE(t.s.ctl.executing);
  EXPECT_EQ(t.s.ctl.errorMenus, 1);  // only the line after resume runs
  std::string p = t.printFile();
  // The line end in the search text matters: without it "nosuchcommand2" would match as well.
  EXPECT_NE(p.find(" nosuchcommand\n"), std::string::npos);  // skipped lines are still logged
}

// A skip without its resume must not read the end of the input for ever:
// each case runs in a child process that an alarm ends if it hangs.
TEST(Reader, SkipWithoutResumeEndsWithTheInput) {
  // The threadsafe style runs the test program anew for the child instead of only forking. The
  // exit code carries the verdict: 0 is a pass and 2 a wrong library, while a child ended by the
  // alarm has not exited with 0 and fails too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Skipped to the end of the command file: the keyboard commands run.
  EXPECT_EXIT(
      {
        alarm(10);
        TestSession t;
        t.keys("define B (1,1)\n");
        t.run("skip\ndefine A (2,2)\n");
        const bool ok = !findMatrixNamed(t.s.lib, "A") && findMatrixNamed(t.s.lib, "B") && t.s.ctl.executing;
        std::_Exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  // Skip typed at the keyboard, then the keyboard input ends: the run stops.
  EXPECT_EXIT(
      {
        alarm(10);
        TestSession t;
        t.keys("skip\ndefine C (1,1)\n");
        t.run("");
        std::_Exit(findMatrixNamed(t.s.lib, "C") ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Reader, EndOfCommandFileSwitchesToKeyboard) {
  TestSession t;
  // Keyboard lines are queued before run, because the switch to the keyboard happens inside it
  // once "type x" has been read.
  t.keys("type from the keyboard\n");
  t.run("type x\n");
  EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
  std::string p = t.printFile();
  EXPECT_NE(p.find(" End-of-File encountered on Input File."), std::string::npos);
  EXPECT_NE(p.find(" type from the keyboard"), std::string::npos);
  EXPECT_NE(t.transcript().find("End-of-File encountered on Input File."), std::string::npos);
}

TEST(Reader, ContinuationAppendsArguments) {
  TestSession t;
  t.one("rearrange A &\nB C\n");
  const ControlRecord& c = t.s.ctl;
  EXPECT_EQ(c.nNames, 3);
  EXPECT_EQ(names(c), "A,B,C");
  // A continuation line is logged in its own right, not only the line it continues.
  EXPECT_NE(t.printFile().find(" B C\n"), std::string::npos);
}

TEST(Reader, ShortContinuationLineIsAnArgument) {
  TestSession t;
  t.one("rearrange A &\nB\n");
  EXPECT_EQ(names(t.s.ctl), "A,B");
  EXPECT_EQ(t.s.ctl.nErrors, 0);
}

TEST(Reader, ContinuationAtEndOfFileQueues61) {
  // The code does not stop the command; it is reported at once, and the
  // next error menu shows only its own code.
  TestSession t;
  // This unknown word gives the next menu, with code 24, so the test can show that 61 is not
  // carried into it.
  t.keys("nosuch\n");
  t.run("rearrange A &\n");
  EXPECT_EQ(t.s.ctl.errorMenus, 1);
  EXPECT_EQ(t.s.ctl.warnings, 1);
  std::string p = t.printFile();
  size_t warning = p.find(" WARNING: error 61");
  size_t menu = p.find("Error_Code =   24");
  EXPECT_NE(warning, std::string::npos) << p;
  EXPECT_NE(menu, std::string::npos) << p;
  // find returns npos, the largest size_t, for missing text, so both positions are checked before
  // their order is.
  EXPECT_LT(warning, menu) << p;
  EXPECT_EQ(p.find("Error_Code =   61"), std::string::npos) << p;
}

TEST(Reader, FeSymbolsInBracketsAndParentheses) {
  TestSession t;
  t.s.fe.mfem() = 12;
  t.s.fe.nfem() = 9;
  char text[] = "mfem,nfem,mnfem,nfem1";
  // Each value is right-justified in the width of its name, so the text keeps its length: 12 fills
  // "mfem" as "  12". Here mnfem is 12 - 9 = 3 and nfem1 is 9 + 1 = 10. The length passed leaves
  // out the closing zero.
  substituteFeSymbols(t.s, text, static_cast<int>(sizeof text - 1));
  EXPECT_STREQ(text, "  12,   9,    3,   10");
  // The substitution also stores the difference in the model; the test never sets it.
  EXPECT_EQ(t.s.fe.mnfem, 3);
  char big[] = "nfem";
  t.s.fe.nfem() = 12345;
  // 12345 needs five columns and "nfem" has four, so the field is filled with stars rather than
  // overwriting what follows.
  substituteFeSymbols(t.s, big, 4);
  EXPECT_STREQ(big, "****");
}

TEST(Reader, BracketGroupsAreExpandedAndBlanked) {
  TestSession t;
  t.s.fe.nfem() = 7;
  // The unclosed "[x" still gives the name x and no error, unlike the unclosed parenthesis of "add
  // A (B", which fails with 25.
  t.one("type [NFEM] [x\n");
  EXPECT_EQ(t.s.ctl.errorMenus, 0);
  EXPECT_EQ(t.s.ctl.nInts, 1);
  EXPECT_EQ(t.s.ctl.argInts[1], 7);
  EXPECT_EQ(t.s.ctl.nNames, 1);
}

TEST(Reader, OverlongLineIsCutWithAWarning) {
  TestSession t;
  // The line has 5 + 90 = 95 columns; cut at 80 it keeps 75 letters, still a valid argument, so a
  // warning is enough and no menu follows.
  std::string line = "type " + std::string(90, 'a') + "\n";
  t.run(line);
  EXPECT_NE(t.printFile().find("longer than 80 columns"), std::string::npos);
  EXPECT_EQ(t.s.ctl.errorMenus, 0);
}

TEST(Reader, BinaryGarbageDoesNotCrash) {
  TestSession t;
  std::string junk;
  // 37 is odd, so the sequence passes through all 256 byte values, zero and line feed included,
  // before it repeats. The input is the same on each run, so a failure can be reproduced.
  for (int i = 0; i < 2000; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
  t.run(junk);
  // Getting here at all is half the check; the other half is that no stray command left the
  // library damaged.
  EXPECT_TRUE(libraryConsistent(t.s.lib));
}

}  // namespace
}  // namespace velor
