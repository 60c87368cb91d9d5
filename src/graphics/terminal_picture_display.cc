#include "graphics/terminal_picture_display.h"

#include <cstdlib>
#include <string_view>

#include "graphics/kitty.h"
#include "graphics/sixel.h"

namespace velor {

TerminalPictures probeTerminalPictures(TerminalConsole& term, bool& lateAnswer) {
  // Not asked the graphics question: the linux console, which prints what
  // it does not know of an application string, and tmux and screen, which
  // take one as the window's title and show no such pictures.
  const char* type = std::getenv("TERM");
  const std::string_view name = type ? type : "";
  const bool noGraphicsQuestion = name.substr(0, 5) == "linux" || name.substr(0, 6) == "screen" ||
                                  name.substr(0, 4) == "tmux" || std::getenv("TMUX") || std::getenv("STY");
  // The status query behind the others: a terminal answers in order, so
  // once the status answer is in, no other answer can follow.
  const std::string request = (noGraphicsQuestion ? std::string() : kittyQuery()) + "\x1b[c\x1b[5n";
  auto bytes = term.queryTerminal(request, 250, [](const std::string& b) { return holdsStatusReply(b); });
  TerminalPictures pictures;
  if (!bytes) return pictures;
  TerminalReplies r = splitTerminalReplies(*bytes);
  if (r.status) {
    term.giveBackInput(r.other);
    lateAnswer = false;
  } else {
    // No status answer: what came is not to be trusted as keys (a garbled
    // answer).  Answers that come late are whole control or application
    // strings, which the key decoder swallows as keys without a meaning.
    lateAnswer = true;
  }
  pictures.kitty = kittyAnswerOk(r.graphics);
  pictures.sixel = da1ReportsSixel(r.attributes);
  return pictures;
}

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
