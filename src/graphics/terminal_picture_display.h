// What the sixel and braille displays share: the terminal's screen held
// while the view is open, redrawn whole after a resize, keys from the
// terminal's own decoder, and the text screen given back on leaving.
#pragma once

#include <optional>

#include "graphics/plot_display.h"
#include "console/terminal_console.h"

namespace velor {

// Which pictures the terminal says it shows.
struct TerminalPictures {
  bool kitty = false;  // the kitty graphics protocol
  bool sixel = false;
};
// Asks the terminal (the graphics-protocol question, device attributes,
// then status behind them) which pictures it shows; waits a quarter of a
// second at most.  Keys typed meanwhile are kept; lateAnswer tells that the
// terminal did not answer in time (what it sent is dropped; a late answer
// may still come).
TerminalPictures probeTerminalPictures(TerminalConsole& term, bool& lateAnswer);

class TerminalPictureDisplay : public PlotDisplay {
 public:
  explicit TerminalPictureDisplay(TerminalConsole& term) : term_(term) {}
  ~TerminalPictureDisplay() override { leave(); }
  void show(const Canvas& c) final;
  std::optional<Key> readKey() final { return term_.readKey(); }
  void leave() final;

 protected:
  // Puts the picture on the terminal: all of it when whole (the first show
  // and after a resize), otherwise what changed since the last draw.
  virtual void draw(const Canvas& c, bool whole) = 0;
  // Drops what the display remembers of the picture on the terminal.
  virtual void forget() {}

  TerminalConsole& term_;

 private:
  const Canvas* canvas_ = nullptr;
  bool held_ = false;
};

}  // namespace velor
