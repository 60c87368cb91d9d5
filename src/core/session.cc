#include "core/session.h"


#include "core/input_modes.h"

namespace velor {

Session::Session(Console& console, Clock& clk, ShellRunner& sh)
    : lib(*new Library), screen(console), clock(clk), shell(sh) {
  libStorage_.reset(&lib);
  // The print file and the library file are complete whenever the program
  // waits for the user (a failed library write-back is told first).
  screen.beforeInput = [this] {
    writeBackLibrary(*this);
    files.print.flush();
  };
}

Session::~Session() = default;

void printFormatted(Session& s, std::string_view layout, std::span<const fmt::Arg> args) {
  for (std::string_view rec : fmt::RecordSet(layout, args)) s.files.print.line(rec);
}

void printText(Session& s, std::string_view text) { s.files.print.line(text); }

void showText(Session& s, std::string_view text) {
  if (s.ctl.autopauseArmed) autopauseCheck(s);
  s.screen.scrollText(text);
}

void reportFormatted(Session& s, std::string_view layout, std::span<const fmt::Arg> args) {
  for (std::string_view rec : fmt::RecordSet(layout, args)) {
    s.files.print.line(rec);
    showText(s, rec);
  }
}

void scrollAndShow(Session& s) { showText(s, s.ctl.cmdLine.cols(1, 80)); }

}  // namespace velor
