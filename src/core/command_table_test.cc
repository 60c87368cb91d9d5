/*
 * Holds the command table to the rules that the rest of the program reads from it by index. One
 * list of expected words pins the numbered entries, and the tests then walk the table from entry 1
 * to check lookup, flags, operand kinds and handlers. The tests share no mutable state and can run
 * in any order. Failures carry the entry number or word, so a broken entry can be found from the
 * log.
 */
#include "core/command_table.h"

#include <gtest/gtest.h>

#include <string>

namespace velor {
namespace {

// The words of entries 1..100 in order: their numbers show in files and
// messages, so an entry may never move.
constexpr std::string_view kNumberedWords[kSpecifiedCommands + 1] = {
    "",           "define",     "rename",     "delete",     "population", "transpose",  "print",
    "read",       "duplicate",  "add",        "sub",        "mult",       "zero",       "unit",
    "scale",      "type",       "addsm",      "rmvsm",      "copysm",     "stosm",      "mask",
    "symmetrych", "beep",       "errorcheck", "autopause",  "deletefile", "readfile",   "writefile",
    "readfem",    "writefem",   "newfiles",   "partition",  "frequency",  "normalize",  "reciprocal",
    "rearrange",  "fileinput",  "stepbystep", "interactiv", "mode",       "time",       "help",
    "reviewinpu", "reviewoutp", "reviewfile", "census",     "stop",       "dosoperati", "resume",
    "skip",       "warn",       "decomposit", "invert",     "determinan", "solve",      "femsolve",
    "factor",     "",           "eigen",      "",           "resetvelor", "bar2",       "bar3",
    "beam2",      "beam3",      "axial2",     "axial3",     "pspring",    "pmass",      "material",
    "geopropert", "nodepoint",  "dbc",        "rbc",        "f",          "m",          "femassembl",
    "setdof",     "vector",     "setbc",      "femprint",   "_",          "rigidbody",  "mptc",
    "sptc",       "rotatexyz",  "memberforc", "revisefem",  "_addfem",    "printdispl", "reactions",
    "orderdof",   "",           "newforce",   "newbc",      "ndspace",    "ef",         "em",
    "",           "plotgroup",  "plot",
};

TEST(CommandTableFlags, NumberedEntriesKeepTheirWords) {
  // Checked at compile time, so the loop below cannot index past the end of the table. Index 0 is
  // a filler on the expected side and is skipped, which lets i be the command number itself.
  static_assert(kCommandCount >= kSpecifiedCommands);
  for (int i = 1; i <= kSpecifiedCommands; ++i) EXPECT_EQ(kCommandTable[i].word, kNumberedWords[i]) << i;
  // The names the code uses stand for the entries they say.
  EXPECT_EQ(kCommandTable[cmd::kDefine].word, "define");
  EXPECT_EQ(kCommandTable[cmd::kRename].word, "rename");
  EXPECT_EQ(kCommandTable[cmd::kTranspose].word, "transpose");
  EXPECT_EQ(kCommandTable[cmd::kDuplicate].word, "duplicate");
  EXPECT_EQ(kCommandTable[cmd::kAdd].word, "add");
  EXPECT_EQ(kCommandTable[cmd::kSub].word, "sub");
  EXPECT_EQ(kCommandTable[cmd::kMult].word, "mult");
  EXPECT_EQ(kCommandTable[cmd::kType].word, "type");
  EXPECT_EQ(kCommandTable[cmd::kRearrange].word, "rearrange");
  EXPECT_EQ(kCommandTable[cmd::kFileinput].word, "fileinput");
  EXPECT_EQ(kCommandTable[cmd::kInteractive].word, "interactiv");
  EXPECT_EQ(kCommandTable[cmd::kTime].word, "time");
  EXPECT_EQ(kCommandTable[cmd::kStop].word, "stop");
  EXPECT_EQ(kCommandTable[cmd::kResume].word, "resume");
  EXPECT_EQ(kCommandTable[cmd::kSkip].word, "skip");
  EXPECT_EQ(kCommandTable[cmd::kInvert].word, "invert");
  EXPECT_EQ(kCommandTable[cmd::kFemsolve].word, "femsolve");
  EXPECT_EQ(kCommandTable[cmd::kBlankEntry].word, "");
  EXPECT_EQ(kCommandTable[cmd::kNodepoint].word, "nodepoint");
  EXPECT_EQ(kCommandTable[cmd::kPlot].word, "plot");
}

TEST(CommandTableFlags, EveryWordIsReachable) {
  for (int i = 1; i <= kCommandCount; ++i) {
    const CommandEntry& e = kCommandTable[i];
    // Blank words are tolerated only among the numbered entries, where they hold a number's place;
    // an entry added after them must have a word.
    if (i > kSpecifiedCommands) {
      EXPECT_FALSE(e.word.empty()) << "entry " << i << " past the numbered ones has no word";
    }
    // A blank entry has no first character to pass to the lookup, so it must be skipped before
    // e.word[0] is used.
    if (e.word.empty()) continue;
    EXPECT_EQ(e.len, e.word.size()) << e.word;
    // The lookup must return this very index. "add" is entry 9 and "addsm" entry 16, so a match
    // that settled for the shorter prefix would give 9 here and fail.
    EXPECT_EQ(matchCommand(e.word, e.word[0]), i) << e.word << " is taken by an earlier entry";
    // A word cut to 10 characters is also reached by the longer word typed.
    if (e.len == 10) {
      // For example "interactivxyz" must still find the entry "interactiv".
      EXPECT_EQ(matchCommand(std::string(e.word) + "xyz", e.word[0]), i) << e.word;
    }
  }
}

// The flag must match the number exactly in both directions: "femsolve" at 55 must lack it, while
// the blank entries 92 and 98 must carry it. Entries past the numbered ones are left out and may
// go either way.
TEST(CommandTableFlags, FeCommandsAreTheNumbersFrom61) {
  for (int i = 1; i <= kSpecifiedCommands; ++i)
    EXPECT_EQ(kCommandTable[i].has(kFeCommand), i >= 61) << i << " " << kCommandTable[i].word;
}

TEST(CommandTableFlags, EveryCommandLoadingSlotThreeSetsTheModelAside) {
  // The FE model is held in slots 3 and 4: a command whose operands reach
  // them must park it first, and no other command may.
  for (int i = 1; i <= kCommandCount; ++i) {
    const CommandEntry& e = kCommandTable[i];
    // An equality, so a missing flag and a superfluous one both fail. A negative operand count is
    // below 3 and must not have the flag.
    EXPECT_EQ(e.has(kSetsFeModelAside), e.operands >= 3) << i << " " << e.word;
  }
}

// Each flag is compared over the whole table, so the test fails both when the named entry loses
// its flag and when a second entry gains it.
TEST(CommandTableFlags, OneEntryEachEndsTheRunStoresSlotOneOwnsTheScreen) {
  struct Case {
    CommandFlag flag;
    int entry;
  } cases[] = {{kEndsRun, cmd::kStop}, {kStoresSlot1, cmd::kDefine}, {kOwnsScreen, cmd::kPlot},
                     {kFillsNewOperand, cmd::kDefine}};
  for (const Case& c : cases) {
    for (int i = 1; i <= kCommandCount; ++i)
      EXPECT_EQ(kCommandTable[i].has(c.flag), i == c.entry) << "flag " << c.flag << " on entry " << i;
  }
}

TEST(CommandTableFlags, OperandKindsMatchTheOperandCount) {
  for (int i = 1; i <= kCommandCount; ++i) {
    const CommandEntry& e = kCommandTable[i];
    // A negative count stands for one loaded operand: with -1, kinds[1] must be set and the later
    // kinds must be None.
    const int loaded = e.operands < 0 ? 1 : e.operands;
    // The loop below looks no further than kMaxOperands, so a larger count could pass it
    // unnoticed; the assertion ends the test first.
    ASSERT_LE(loaded, kMaxOperands) << e.word;
    EXPECT_EQ(e.kinds[0], Operand::None) << e.word;
    for (int k = 1; k <= kMaxOperands; ++k)
      EXPECT_EQ(e.kinds[k] != Operand::None, k <= loaded) << "entry " << i << " \"" << e.word << "\" operand " << k;
  }
  // The results of an analysis are named where the FE commands take them.
  EXPECT_EQ(kCommandTable[cmd::kFemsolve].kinds[1], Operand::FeMatrix);
  EXPECT_EQ(kCommandTable[cmd::kFemsolve].kinds[2], Operand::Result);
  // Entries are found here by word and first letter, the same lookup that EveryWordIsReachable
  // verifies.
  EXPECT_EQ(kCommandTable[matchCommand("printdispl", 'p')].kinds[1], Operand::Displacements);
  EXPECT_EQ(kCommandTable[matchCommand("reactions", 'r')].kinds[2], Operand::Displacements);
  EXPECT_EQ(kCommandTable[matchCommand("memberforc", 'm')].kinds[1], Operand::Displacements);
}

TEST(CommandTableFlags, HandlerlessEntriesAreNotChecked) {
  for (int i = 1; i <= kCommandCount; ++i) {
    const CommandEntry& e = kCommandTable[i];
    // The rule runs one way only: an entry with a handler may have any Checked value, None
    // included.
    if (!e.handler) {
      EXPECT_EQ(e.checked, Checked::None) << i << " " << e.word;
    }
  }
}

}  // namespace
}  // namespace velor
