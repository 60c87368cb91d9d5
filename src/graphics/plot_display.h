// Where the plot view's raster is shown and where its keys come from.  The
// plot view draws into a Canvas and hands it to a PlotDisplay after every
// change; the display puts it on a screen (or nowhere) and reads the keys.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "console/console.h"

namespace velor {

class PlotDisplay {
 public:
  virtual ~PlotDisplay() = default;
  // Shows the picture as it stands.  A display may redraw only the canvas's
  // dirty rows; the caller clears them afterwards.
  virtual void show(const Canvas& c) = 0;
  // A PC key; nothing when the input has ended or the display was lost.
  virtual std::optional<Key> readKey() = 0;
  // Gives the screen back to the text console.
  virtual void leave() = 0;
};

// What the choice of display remembers for the rest of the run.
struct PlotDisplayChoice {
  bool window = false;          // a desktop window is wanted (--window, or no terminal)
  bool windowRefused = false;   // the window could not be opened: said once, not tried again
  int sixel = -1;               // the terminal shows sixel pictures: -1 not asked yet, 0 no, 1 yes
  int kitty = -1;               // the terminal speaks the kitty graphics protocol: likewise
  bool lateAnswer = false;      // the terminal left the query unanswered: an answer may still come
  std::vector<std::string> notices;  // messages for the command window, shown after the view
};

// The display the plot view uses: the desktop window when wanted and
// possible; on a terminal console PNG pictures through the kitty graphics
// protocol or sixel pictures when the terminal answers that it shows them,
// braille characters otherwise; keys only elsewhere
// (the scripted console, a terminal without cursor control).
std::unique_ptr<PlotDisplay> makePlotDisplay(Console& con, PlotDisplayChoice& choice);
// The same for a caller without a session: what is learnt about the
// terminal is remembered for the process.
std::unique_ptr<PlotDisplay> makePlotDisplay(Console& con);

// A display that draws nothing and reads the keys from the console (the
// scripted headless input, or a terminal without any graphics display).
class KeysOnlyDisplay : public PlotDisplay {
 public:
  explicit KeysOnlyDisplay(Console& con) : con_(con) {}
  // Draws no picture; a console with a person at it (a terminal without
  // cursor control) gets the view's menu row as its own.
  void show(const Canvas& c) override;
  std::optional<Key> readKey() override { return con_.readKey(); }
  void leave() override {}

 private:
  Console& con_;
};

}  // namespace velor
