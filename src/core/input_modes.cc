#include "core/input_modes.h"

#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// The autopause command and the menus of the step-by-step and autopause
// modes are not built yet.
int cmdAutopause(Session& s) { return notAvailableYet(s); }

int cmdMode(Session& s) {
  ControlRecord& c = s.ctl;
  switch (c.cmdVariant) {
    case 1:  // fileinput
      c.inputUnit = kCommandUnit;
      c.stepByStep = false;
      break;
    case 2:  // stepbystep
      c.inputUnit = kCommandUnit;
      c.stepByStep = true;
      break;
    case 3:  // interactive
      c.inputUnit = kKeyboard;
      c.stepByStep = false;
      break;
    default:
      return notAvailableYet(s);
  }
  s.screen.showMenuBar(c.stepByStep ? menu::kStepByStep : menu::kTitle);
  s.screen.setCommandWindow();
  return 0;
}

// Until the menus exist, autopause never pauses and every file line runs.
void autopauseCheck(Session&) {}
int stepByStepMenu(Session&) { return 0; }

}  // namespace velor
