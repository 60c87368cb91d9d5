#include "graphics/terminal_picture_display.h"

namespace velor {

void TerminalPictureDisplay::show(const Canvas& c) {
  canvas_ = &c;
  bool whole = false;
  if (!held_) {
    held_ = true;
    whole = true;
    term_.holdScreen([this] {
      // The terminal changed size and may have dropped the picture.
      if (canvas_) draw(*canvas_, true);
    });
  }
  draw(c, whole);
}

void TerminalPictureDisplay::leave() {
  if (!held_) return;
  held_ = false;
  canvas_ = nullptr;
  forget();
  // The text screen is drawn anew over a cleared screen, which also removes
  // the picture.
  term_.releaseScreen();
}

}  // namespace velor
