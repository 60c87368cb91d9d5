// The plot view on a terminal that shows sixel pictures: the whole raster
// as one picture at the top left, redrawn from the first changed text row.
#pragma once

#include <optional>
#include <string>

#include "graphics/terminal_picture_display.h"

namespace velor {

class SixelDisplay : public TerminalPictureDisplay {
 public:
  explicit SixelDisplay(TerminalConsole& term) : TerminalPictureDisplay(term) {}

 private:
  void draw(const Canvas& c, bool whole) override;

  std::string out_;
};

}  // namespace velor
