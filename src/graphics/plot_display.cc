#include "graphics/plot_display.h"

#include "graphics/plot_display_braille.h"
#include "graphics/plot_display_kitty.h"
#include "graphics/plot_display_sixel.h"
#include "graphics/plot_display_window.h"
#include "console/terminal_console.h"

namespace velor {

namespace {
// A sixel picture is shown at its own size.  In a terminal that tells its
// pixel size and has too few of them (xterm's usual 80 x 24 cells of 6 x 13
// pixels) it would lose its right side, with the whole data panel, and its
// bottom; braille shows all of it there.  The line below the picture stays
// free, so that the picture never scrolls the screen.
bool sixelPictureFits(const TerminalConsole& t) {
  const int width = t.terminalPixelWidth(), height = t.terminalPixelHeight(), lines = t.terminalLines();
  if (width <= 0 || height <= 0 || lines <= 0) return true;  // untold: shown as it comes
  constexpr int kPictureWidth = 640, kPictureHeight = 480;
  return width >= kPictureWidth && height - height / lines >= kPictureHeight;
}
}  // namespace

std::unique_ptr<PlotDisplay> makePlotDisplay(Console& con, PlotDisplayChoice& choice) {
  if (choice.window && !choice.windowRefused) {
    std::string why;
    if (auto window = openWindowDisplay(con, choice, why)) return window;
    choice.windowRefused = true;
    choice.notices.push_back(" No plot window: " + why + (con.headless() ? "" : "; the plot is shown in the terminal"));
  }
  auto* terminal = dynamic_cast<TerminalConsole*>(&con);
  if (terminal == nullptr || con.headless()) return std::make_unique<KeysOnlyDisplay>(con);
  if (choice.sixel < 0) {
    const TerminalPictures pictures = probeTerminalPictures(*terminal, choice.lateAnswer);
    choice.kitty = pictures.kitty ? 1 : 0;
    choice.sixel = pictures.sixel ? 1 : 0;
  }
  // A terminal of both kinds gets the PNG picture: its colours are exact.
  if (choice.kitty == 1) return std::make_unique<KittyDisplay>(*terminal);
  if (choice.sixel == 1 && sixelPictureFits(*terminal)) return std::make_unique<SixelDisplay>(*terminal);
  return std::make_unique<BrailleDisplay>(*terminal);
}

void KeysOnlyDisplay::show(const Canvas& c) {
  // The line console writes its menu row before each key: without the
  // view's row there it would name keys of the screen behind the view (or
  // a status line left over from the results), not the view's keys, and a
  // key's answer (a picture written) would never be seen.  The view puts
  // the console's screen back when it ends.
  if (con_.headless()) return;
  con_.setWindow(1, 1, 1, kScreenCols);
  con_.setTextColor(7);
  con_.setBackground(0);
  con_.setPosition(1, 1);
  con_.write(c.textRow(1).substr(0, kScreenCols));
}

std::unique_ptr<PlotDisplay> makePlotDisplay(Console& con) {
  static PlotDisplayChoice choice;
  return makePlotDisplay(con, choice);
}

}  // namespace velor
