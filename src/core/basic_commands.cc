#include "core/command_table.h"
#include "core/handlers.h"
#include "core/reader.h"
#include "core/session.h"
#include "core/value_tokens.h"
#include "core/warnings.h"

namespace velor {

int cmdDefine(Session& s) {
  // The first two integers are the size; one after them is an initial
  // value without its point, which would leave every element at 0.0.
  for (int k = 3; k <= s.ctl.nInts; ++k)
    if (s.ctl.intTok[k] >= 0) warnValueWithoutPoint(s, integerArgText(s, k));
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
  const CommandEntry& e = kCommandTable[s.ctl.cmdNumber];
  std::string word = e.word.empty() ? std::string("(blank entry)") : std::string(e.word);
  report(s, "(1X,A,A,A)", "Command \"", word, "\" is not available yet.");
  return 0;
}

}  // namespace velor
