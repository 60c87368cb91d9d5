#include "console/console_factory.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "console/headless_console.h"
#include "console/line_console.h"
#include "console/terminal_console.h"

namespace velor {

std::unique_ptr<Console> makeConsole(std::istream& in, std::ostream& out, bool forceHeadless) {
  if (!forceHeadless && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (auto terminal = TerminalConsole::open()) return terminal;
    // A terminal that cannot place the cursor (TERM=dumb, an unknown type):
    // a person is there, so everything the screen would show goes out as
    // lines, prompts and menus included.
    struct winsize ws {};
    int rows = kMinTerminalRows;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) rows = std::max<int>(rows, ws.ws_row);
    return std::make_unique<LineConsole>(in, out, std::min(rows, kMaxScreenRows), true);
  }
  auto headless = std::make_unique<HeadlessConsole>(in, &out);
  // The notebook kernel sets this to learn when the run waits for input.
  if (const char* marker = std::getenv("VELOR_READY_MARKER"); marker && *marker) headless->setReadyMarker(marker);
  return headless;
}

}  // namespace velor
