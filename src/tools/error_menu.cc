#include "tools/error_menu.h"

#include "core/session.h"

namespace velor {

namespace {
// Removes the matrices the failed command created.  The classic rule deletes
// every matrix stamped with the current file line; a keyboard command would
// then also remove what the last file line made, so the creating command's
// serial number decides instead.
void rollBack(Session& s) {
  Library& lib = s.lib;
  bool namedOperand = false;
  for (int k = 1; k <= 4; ++k)
    if (lib.found[k] >= 0) namedOperand = true;
  if (!namedOperand) return;
  for (int i = lib.matCount; i >= 1; --i)
    if (lib.dir[i].createdBy == s.ctl.commandSerial) deleteMatrix(s, i);
}

void listCodesWithoutHelp(Session& s) {
  std::vector<fmt::Arg> args;
  for (int k = 1; k <= s.ctl.nErrors; ++k) args.emplace_back(static_cast<int>(s.ctl.errCodes[k]));
  for (const auto& rec :
       fmt::formatRecords("(' No VELOR.HLP file. Error_Code =',6I5/(32X,6I5))", args)) {
    printf77(s, "(1X,A)", rec);
    showText(s, rec);
  }
}
}  // namespace

int errorMenu(Session& s) {
  ControlRecord& c = s.ctl;
  if (c.autopauseArmed) c.autopauseThreshold = s.screen.currentRow + s.screen.half;
  rollBack(s);
  listCodesWithoutHelp(s);
  c.inputUnit = kKeyboard;
  s.screen.showMenuBar(menu::kTitle);
  s.screen.redrawWindow();
  c.nErrors = 0;
  c.anyError = true;
  return 1;
}

}  // namespace velor
