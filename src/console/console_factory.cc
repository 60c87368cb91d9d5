#include "console/console_factory.h"

#include <unistd.h>

#include "console/headless_console.h"
#include "console/terminal_console.h"

namespace velor {

std::unique_ptr<Console> makeConsole(std::istream& in, std::ostream& out, bool forceHeadless) {
  if (!forceHeadless && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (auto terminal = TerminalConsole::open()) return terminal;
    // An unknown terminal type: plain line-by-line work still serves.
  }
  return std::make_unique<HeadlessConsole>(in, &out);
}

}  // namespace velor
