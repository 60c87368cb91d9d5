/*
 * Runs the help viewer as a full-screen session on a console. The help file is read first, then
 * the title line, menu bar and command window are drawn, and the viewer gets callbacks for page
 * size, printing and background. Once it returns, or input ends, the window and colours are put
 * back.
 */
#include "tools/velordoc_run.h"

#include <algorithm>

#include "console/screen.h"
#include "core/files.h"
#include "core/format.h"
#include "tools/help_file.h"
#include "tools/help_viewer.h"

namespace velor {

std::string velordocBanner() {
  return fmt::format("(' <<< VELORdoc version ',A,' >>>')", kVelordocVersion);
}

int runVelordoc(Console& con, const std::string& helpPath, const std::string& printPath) {
  auto file = help::HelpFile::readPath(helpPath);
  if (!file) return 1;
  Screen screen(con);
  screen.setUp();
  const int savedText = con.textColor(), savedBackground = con.background();
  screen.setArrows();
  // At most 36 characters are shown, so the 23 before them end at column 59 and the version fits
  // at T60; a 40-character path loses its first 7.
  std::string shown = helpPath.size() > 36 ? "..." + helpPath.substr(helpPath.size() - 33) : helpPath;
  screen.setTitleLine(
      fmt::format("('   VELORdoc  help file ',A,T60,'version ',A)", shown, kVelordocVersion));
  screen.showMenuBar(menu::kTitle);
  screen.setCommandWindow();
  con.clearWindow();

  PrintFile print;
  HelpViewerSetup setup{screen, *file, {}, 0, true, {}, {}};
  // VELORdoc's pages are at least 20 rows.
  setup.pageSizeFor = [](const Screen& scr) { return 2 * std::max(scr.last / 4, 10); };
  setup.pageSize = setup.pageSizeFor(screen);
  // The print file is opened at the first P, so that browsing leaves no file.
  setup.printLine = [&print, &printPath](const std::string& line) {
    // If opening fails the line is dropped, and the next line tries again.
    if (!print.isOpen() && !print.open(printPath)) return;
    print.line(line);
  };
  setup.background = [&screen] {
    screen.setCommandWindow();
    screen.con.clearWindow();
  };
  con.setCursorVisible(false);
  try {
    runHelpViewer(setup);
  } catch (const EndOfInput&) {
    // The keyboard input ended: leave as after Esc.
  }
  print.close();
  con.setCursorVisible(true);
  screen.showMenuBar(menu::kTitle);
  // Window and colours come before the clear, so that it covers the full screen in the saved
  // colours.
  con.setWindow(1, 1, screen.rows, kScreenCols);
  con.setTextColor(savedText);
  con.setBackground(savedBackground);
  con.clearWindow();
  con.flush();
  return 0;
}

}  // namespace velor
