/*
 * Small command handlers that act on the session and return 0, except define, which passes on
 * storeOperand's result.
 */
#include "core/command_table.h"
#include "core/handlers.h"
#include "core/session.h"

namespace velor {

int cmdDefine(Session& s) { return storeOperand(s, 1); }

int cmdBeep(Session& s) {
  s.screen.con.bell();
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
