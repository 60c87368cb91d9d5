// The plot view on a terminal that shows sixel pictures: the whole raster
// as one picture at the top left, redrawn from the first changed text row.
#pragma once

#include <optional>
#include <string>

#include "graphics/terminal_picture_display.h"

namespace velor {

// Asks the terminal (device attributes, then status behind it) whether it
// shows sixel pictures; waits a quarter of a second at most.  Keys typed
// meanwhile are kept; lateAnswer tells that the terminal did not answer
// in time (what it sent is dropped; a late answer may still come).
bool terminalShowsSixel(TerminalConsole& term, bool& lateAnswer);

class SixelDisplay : public TerminalPictureDisplay {
 public:
  explicit SixelDisplay(TerminalConsole& term) : TerminalPictureDisplay(term) {}

 private:
  void draw(const Canvas& c, bool whole) override;

  std::string out_;
};

}  // namespace velor
