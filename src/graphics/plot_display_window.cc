#include "graphics/plot_display_window.h"

namespace velor {

std::unique_ptr<PlotDisplay> openWindowDisplay(Console& con, PlotDisplayChoice& choice, std::string& why) {
  std::array<uint32_t, 16> palette{};
  for (int k = 0; k < 16; ++k)
    palette[k] = (uint32_t{kCanvasPalette[k].r} << 16) | (uint32_t{kCanvasPalette[k].g} << 8) |
                 kCanvasPalette[k].b;
  const Canvas size;
  auto window = PictureWindow::open(size.width(), size.height(), palette, why);
  if (!window) return nullptr;
  return std::make_unique<WindowDisplay>(std::move(window), con, choice);
}

void WindowDisplay::show(const Canvas& c) {
  if (gone_ || !window_) return;
  int top = c.dirtyTop(), bottom = c.dirtyBottom();
  if (!shownOnce_) {
    top = 0;
    bottom = c.height() - 1;
    shownOnce_ = true;
  }
  if (top > bottom) return;
  if (!window_->show(IndexRaster{c.row(0), c.width(), c.height(), c.width()}, top, bottom))
    gone(PictureWindow::Event::kLost);
}

void WindowDisplay::gone(PictureWindow::Event why) {
  if (gone_) return;
  gone_ = true;
  if (why == PictureWindow::Event::kLost)
    choice_.notices.push_back(" The plot window was lost (its display went away); back to the text screen");
}

std::optional<Key> WindowDisplay::readKey() {
  while (!gone_ && window_) {
    // The terminal VELOR runs in can still hang up or take Ctrl-C while the
    // keys come from the window: the wait is broken off to look, and a stop
    // asked for there ends the keys (the run then stops in order).
    if (con_.stopRequested()) return std::nullopt;
    Key k;
    PictureWindow::Event e = window_->nextKey(k, 100);
    if (e == PictureWindow::Event::kKey) return k;
    if (e != PictureWindow::Event::kNone) gone(e);
  }
  // A window that is gone answers every question with Esc, which backs out
  // of every state of the view and leaves it; should a state not back out,
  // the end of the keys stops the wait all the same.
  if (++escapes_ > 32) return std::nullopt;
  return Key{scan::kEsc, 27};
}

void WindowDisplay::leave() { window_.reset(); }

}  // namespace velor
