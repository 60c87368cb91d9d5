// The plot view on a terminal that shows sixel pictures: the whole raster
// as one picture at the top left, redrawn from the first changed text row.
#pragma once

#include <optional>
#include <string>

#include "console/plot_display.h"
#include "console/terminal_console.h"

namespace velor {

// Asks the terminal (device attributes, then status behind it) whether it
// shows sixel pictures; waits a quarter of a second at most.  Keys typed
// meanwhile are kept; when the terminal did not answer, lateAnswer is set
// so that a late answer is not taken for keys.
bool terminalShowsSixel(TerminalConsole& term, bool& lateAnswer);

// A key from the terminal for a picture display.  While a late answer may
// still come, an escape followed at once by "[" and the characters of an
// answer ("?63;4c", "0n") is dropped.
std::optional<Key> readTerminalKey(TerminalConsole& term, bool lateAnswer);

class SixelDisplay : public PlotDisplay {
 public:
  SixelDisplay(TerminalConsole& term, PlotDisplayChoice& choice) : term_(term), choice_(choice) {}
  ~SixelDisplay() override { leave(); }
  void show(const Canvas& c) override;
  std::optional<Key> readKey() override;
  void leave() override;

 private:
  void draw(const Canvas& c, bool whole);

  TerminalConsole& term_;
  PlotDisplayChoice& choice_;
  const Canvas* canvas_ = nullptr;
  bool held_ = false;
  bool whole_ = true;
  std::string out_;
};

}  // namespace velor
