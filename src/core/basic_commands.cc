#include <string>

#include "core/command_table.h"
#include "core/format.h"
#include "core/handlers.h"
#include "core/reader.h"
#include "core/session.h"
#include "core/value_tokens.h"
#include "core/warnings.h"

namespace velor {

namespace {
// define never changes a matrix that exists already.  A line that asks for
// another size, or for values the matrix does not hold, would otherwise go
// on with the old matrix unseen (a K meant to start from zeros keeps the
// previous assembly).  A matrix the line just made holds exactly what it
// asked for, so it is never warned about.
void warnDefineKeepsExisting(Session& s) {
  const ControlRecord& c = s.ctl;
  const Library& lib = s.lib;
  if (c.nInts < 2 || lib.slot[1].mat <= 0) return;
  const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;
  const std::string name(lib.argName[1].trimmed());
  if (c.argInts[1] != rows || c.argInts[2] != cols) {
    reportWarning(s, fmt::format("(A,' is ',I0,' x ',I0,' already: define keeps it as it is, not (',I0,',',I0,"
                                 "'); delete ',A,' first to define it anew.')",
                                 name, rows, cols, static_cast<int>(c.argInts[1]), static_cast<int>(c.argInts[2]),
                                 name));
    return;
  }
  const float value = sizedOperandFill(c).value_or(0.0f);
  const auto& w = lib.work[1];
  for (int k = 0; k < rows * cols; ++k) {
    if (w[k] != value) {
      reportWarning(s, fmt::format("(A,' exists already: define keeps its values; delete ',A,"
                                   "' first to define it anew.')",
                                   name, name));
      return;
    }
  }
}
}  // namespace

int cmdDefine(Session& s) {
  // The first two integers are the size; one after them is an initial
  // value without its point, which would leave every element at 0.0.
  for (int k = 3; k <= s.ctl.nInts; ++k)
    if (s.ctl.intTok[k] >= 0) warnValueWithoutPoint(s, integerArgText(s, k));
  // So is one with an exponent but no point (1E5): a name to the tokenizer.
  for (int k = 2; k <= s.ctl.nNames; ++k)
    if (const std::string name = nameArgText(s, k); isExponentWithoutPoint(name)) warnValueWithoutPoint(s, name);
  warnDefineKeepsExisting(s);
  return storeOperand(s, 1);
}

int cmdBeep(Session& s) {
  s.screen.con.bell();
  return 0;
}

int cmdBlankLine(Session& s) {
  // The line does nothing, as a line that begins with a blank and holds no
  // "=" always has.  When its first word is a command word the command was
  // most likely indented by mistake: say that it did not run instead of
  // passing over it in silence.
  const std::string_view line = s.ctl.cmdLine.cols(1, s.ctl.lineLen);
  const size_t from = line.find_first_not_of(' ');
  if (from == std::string_view::npos) return 0;
  const std::string_view rest = line.substr(from);
  if (commandWordOfLine(rest) == 0) return 0;
  const std::string_view word = rest.substr(0, rest.find(' '));
  reportWarning(s, "\"" + std::string(word) +
                       "\" did not run: the line begins with a blank, which makes it an empty command "
                       "(a command word starts in column 1)");
  return 0;
}

int cmdSkip(Session& s) {
  s.ctl.executing = false;
  return 0;
}

int notAvailableYet(Session& s) {
  // cmdNumber must lie in 0..100, since the array access is unchecked.
  const CommandEntry& e = kCommandTable[s.ctl.cmdNumber];
  std::string word = e.word.empty() ? std::string("(blank entry)") : std::string(e.word);
  report(s, "(1X,A,A,A)", "Command \"", word, "\" is not available yet.");
  return 0;
}

}  // namespace velor
