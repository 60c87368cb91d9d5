// A desktop window showing an index raster, through SDL2.  The window lives
// in a child process that alone talks to the display server: a server that
// goes away ends that process, never this one, and this one sees the window
// as lost.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "graphics/braille.h"
#include "console/console.h"

namespace velor {

class PictureWindow {
 public:
  // True when the program was built with SDL2 and the environment names a
  // display (DISPLAY or WAYLAND_DISPLAY).
  static bool displayNamed();
  // Opens a width x height window at the largest integer scale that fits the
  // screen, colours as 0xRRGGBB; nothing, with the reason in why, when no
  // window can be opened.
  static std::unique_ptr<PictureWindow> open(int width, int height,
                                             const std::array<uint32_t, 16>& palette,
                                             std::string& why);
  ~PictureWindow();
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;

  // Shows rows top..bottom of the raster (its size is the window's) and
  // waits until they are on the screen; false when the window is gone.
  bool show(const IndexRaster& raster, int top, int bottom);

  enum class Event { kKey, kClosed, kLost, kNone };
  // Waits for the next key typed in the window, at most timeoutMs (negative:
  // however long it takes); kClosed when the user closed it, kLost when the
  // window or its display went away, kNone when nothing came in time or a
  // signal broke the wait.
  Event nextKey(Key& key, int timeoutMs = -1);
  int scale() const { return scale_; }

 private:
  PictureWindow(pid_t child, int fd, int width, int height);
  // Reads one message from the child; false at its end.
  bool readMessage(char& type, std::string& body, int timeoutMs);
  void finish();

  pid_t child_;
  int fd_;
  int width_, height_;
  int scale_ = 1;
  bool closed_ = false, lost_ = false;
  std::deque<Key> keys_;
};

// PC key of an SDL key press (named keys only; characters come as text);
// scan 0 when the key has no PC meaning here.  Exposed for the tests.
Key pcKeyOfSdlKey(int sdlKeycode);

}  // namespace velor
