#include "tools/dos_operations.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/handlers.h"
#include "core/session.h"
#include "tools/help_viewer.h"

namespace velor {

namespace {

constexpr std::string_view kPauseLine = "Pause - Please enter a blank line (to continue) or a DOS command.";
constexpr std::string_view kControlText[] = {
    "A sequence of DOS operations may be performed by typing COMMAND @ VELOR prompt.",
    "If COMMAND.COM is not within your DOS search path, the full path description ",
    "must be used [for example, \"C:\\DOS\\COMMAND\"].  To return to VELOR, type \"EXIT\".",
    "VELOR is still resident and the scope of DOS operations will be limited.",
};
constexpr int kTopRows = 10;  // the rows the menu's choices write on

char menuKey(Session& s) {
  s.screen.showMenuBar(menu::kDos);
  Key k = s.screen.waitKey();
  if (k.scan == scan::kEnter || k.ch == '\r' || k.ch == '\n') return '\r';
  char c = k.ch;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

// What the menu's choices have written on the top rows of the command
// window (not into the screen buffer: leaving the menu redraws the window as
// it was); a resize draws it again over the window at the new size.
class TopRows {
 public:
  explicit TopRows(Screen& scr) : scr_(scr) {}
  void write(int row, std::string_view text) {
    if (row < 1 || row > scr_.last) return;
    if (row <= kTopRows) text_[static_cast<size_t>(row)] = std::string(text);
    draw(row, text);
    scr_.con.transcript(text);
  }
  void blank() {
    forget();
    for (int row = 1; row <= kTopRows; ++row) draw(row, "");
  }
  // The window was drawn anew from the screen buffer: nothing is left.
  void forget() {
    for (auto& t : text_) t.clear();
  }
  void redraw() {
    for (int row = 1; row <= kTopRows; ++row) draw(row, text_[static_cast<size_t>(row)]);
  }

 private:
  void draw(int row, std::string_view text) {
    if (row < 1 || row > scr_.last) return;
    scr_.setCommandWindow();
    scr_.con.setPosition(row, 1);
    std::string line(text.substr(0, kScreenCols));
    line.resize(kScreenCols, ' ');
    scr_.con.write(line);
  }
  Screen& scr_;
  std::array<std::string, kTopRows + 1> text_;  // [row], 1 .. kTopRows
};

std::string trimmed(std::string_view text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

// A reply that names the command processor starts it as an interactive
// shell: the shell's path, its name alone, or COMMAND as the DosControl text
// tells the user.
bool namesTheShell(const ShellRunner& shell, const std::string& reply) {
  const std::string path = shell.shellName();
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string lower = lowered(reply);
  return reply == path || reply == base || lower == "command" || lower == "command.com";
}

// On the terminal the command's output stays readable until the user is
// ready to return to the full screen.
void waitForEnterOnTerminal() {
  std::fputs("\n Press Enter to return to VELOR. ", stdout);
  std::fflush(stdout);
  char ch = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n == 1 && ch != '\n') continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

// Hands the terminal to the command processor and takes it back, restoring
// the screen whatever the command did to it.
void runShell(Session& s, TopRows& top, const std::string& command) {
  Console& con = s.screen.con;
  // The command may look at the files of the run.
  writeBackLibrary(s);
  s.files.print.flush();
  con.flush();
  con.suspend();
  s.shell.run(command);
  if (!con.headless() && !command.empty()) waitForEnterOnTerminal();
  con.resume();
  s.screen.redrawWindow();
  top.forget();
}

// The pause: the message, the pause line and the reply; a reply that is not
// blank goes to the command processor exactly as typed.
void pause(Session& s, TopRows& top, int row, std::string_view message) {
  Screen& scr = s.screen;
  top.write(row, message);
  top.write(row + 1, kPauseLine);
  scr.setCommandWindow();
  scr.con.setPosition(std::min(row + 2, scr.last), 1);
  // Shell commands have a recall list of their own, apart from the prompt's;
  // the reply is typed on a row of the menu's own, which a resize keeps.
  struct ShellLine {
    Console& con;
    explicit ShellLine(Console& c) : con(c) {
      con.lineKind = Console::LineKind::kShell;
      con.lineStaysPut = true;
      con.answerLine = true;
    }
    ~ShellLine() {
      con.lineKind = Console::LineKind::kCommand;
      con.lineStaysPut = false;
      con.answerLine = false;
    }
  };
  std::string reply;
  {
    ShellLine shellLine(scr.con);
    reply = scr.readLine(kScreenCols);
  }
  std::string word = trimmed(reply);
  if (word.empty()) return;
  runShell(s, top, namesTheShell(s.shell, word) ? std::string() : reply);
}

void showControlText(Session& s, TopRows& top) {
  int row = 2;
  for (auto line : kControlText) top.write(row++, line);
  top.write(row++, " Here the command processor is " + s.shell.shellName() + "; exit returns to VELOR.");
  pause(s, top, row, "");
}

void showFileNames(Session& s, TopRows& top) {
  const ControlRecord& c = s.ctl;
  top.write(2, "Input File ........... " + std::string(c.inputName.view()));
  top.write(3, "Output File .......... " + std::string(c.printName.view()));
  top.write(4, "Matrix Library File .. " + std::string(c.libraryName.view()));
  top.write(5, "VELOR Help File ...... " + std::string(c.helpName.view()));
}

// One pass of the menu: false when the user leaves.
bool menuChoice(Session& s, TopRows& top) {
  Screen& scr = s.screen;
  char key = menuKey(s);
  scr.setCommandWindow();
  top.blank();
  switch (key) {
    case 'D':
      pause(s, top, 2, "enter single DOS command ");
      return true;
    case 'C':
      showControlText(s, top);
      return true;
    case 'F':
      showFileNames(s, top);
      return true;
    case 'H': {
      const bool again = helpViewer(s) == kHelpLeft;
      top.forget();  // the viewer gave the window back as the buffer holds it
      return again;
    }
    case 'E':
      return false;
    default: {
      top.write(2, "Do you wish to exit DosOperations ? (y/n)");
      Key answer = scr.waitKey();
      return !(answer.ch == 'y' || answer.ch == 'Y');
    }
  }
}

void leave(Session& s) {
  s.screen.showMenuBar(menu::kTitle);
  s.screen.redrawWindow();
}

}  // namespace

void dosOperations(Session& s) {
  TopRows top(s.screen);
  Screen::RedrawScope redraw(s.screen, [&top] { top.redraw(); });
  try {
    while (menuChoice(s, top)) {
    }
  } catch (const EndOfInput&) {
    leave(s);
    throw;
  }
  leave(s);
}

int cmdDosOperations(Session& s) {
  dosOperations(s);
  return 0;
}

}  // namespace velor
