#include "core/input_modes.h"

#include <string>

#include "core/handlers.h"
#include "core/session.h"
#include "tools/help_viewer.h"

namespace velor {

namespace {

// The menus read one character: Enter and the space bar both mean "no
// change"; letters count in either case.
char menuKey(Session& s, int menuLine) {
  s.screen.showMenuBar(menuLine);
  Key k = s.screen.waitKey();
  if (k.scan == scan::kEnter || k.ch == '\r' || k.ch == '\n' || k.ch == ' ') return ' ';
  char c = k.ch;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

// True while the autopause menu runs: a message shown from inside it (the
// mode menu's) must not open it again.
thread_local bool gInAutopauseMenu = false;

struct AutopauseMenuGuard {
  AutopauseMenuGuard() { gInAutopauseMenu = true; }
  ~AutopauseMenuGuard() { gInAutopauseMenu = false; }
};

void setInteractive(ControlRecord& c) {
  c.inputUnit = kKeyboard;
  c.stepByStep = false;
}

// File input (or step-by-step) reads the command file; with none open the
// keyboard stays the input, and the user is told so.
void setFileInput(Session& s, bool stepByStep) {
  ControlRecord& c = s.ctl;
  if (!s.files.command.isOpen()) {
    setInteractive(c);
    report(s, "(A)", kNoCommandFile);
    return;
  }
  c.inputUnit = kCommandUnit;
  c.stepByStep = stepByStep;
}

// After a mode change the menu bar tells the mode: the step-by-step menu, or
// the title line.
void showModeMenuBar(Session& s) {
  s.screen.showMenuBar(s.ctl.stepByStep ? menu::kStepByStep : menu::kTitle);
  s.screen.setCommandWindow();
}

// Where the next pause comes once the user goes on: when the command window
// becomes full while it is still filling, else after `increment` more lines.
// Counted from the line counter, so that the rule holds however many lines
// have passed since autopause was armed.
void setAutopauseThreshold(Session& s) {
  ControlRecord& c = s.ctl;
  const Screen& scr = s.screen;
  if (scr.currentRow < scr.last)
    c.autopauseThreshold = c.autopauseCounter + (scr.last - scr.currentRow);
  else
    c.autopauseThreshold = c.autopauseCounter + c.autopauseIncrement;
}

// The autopause increment in 3 columns at column 34 of menu line 9.
void writeIncrement(Session& s) {
  std::string field = fmt::format("(I3)", s.ctl.autopauseIncrement);
  Line<80>& text = s.screen.menus[menu::kAutopause].text;
  for (int i = 0; i < 3; ++i) text(34 + i) = field[static_cast<size_t>(i)];
}

// Reads a new increment in the 3 columns at column 34; anything but a whole
// number 1 .. 999 keeps the old one.
void readIncrement(Session& s) {
  Console& con = s.screen.con;
  con.setWindow(1, 1, 1, kScreenCols);
  con.setPosition(1, 34);
  con.write("   ");
  con.setPosition(1, 34);
  std::string typed;
  {
    const AnswerLine answer(con);
    typed = s.screen.readLine(3);
  }
  std::string digits(trimRight(typed));
  while (!digits.empty() && digits.front() == ' ') digits.erase(digits.begin());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return;
  int value = std::stoi(digits);
  if (value >= 1 && value <= 999) s.ctl.autopauseIncrement = value;
}

// Reads the line typed for Insert or Replace into cmdLine, at the keyboard
// prompt on the current row.
void readTypedLine(Session& s) {
  Screen& scr = s.screen;
  ControlRecord& c = s.ctl;
  scr.setCommandWindow();
  scr.con.setPosition(scr.currentRow, 1);
  scr.con.write(kKeyboardPrompt);
  // The prompt is part of the window while the line is typed, so that a
  // redraw (a resize) shows it.
  // The prompt says that the input mode is not the keyboard's: the line
  // is typed for the step-by-step run of the command file.
  constexpr std::string_view kModeLabel = "[stepbystep]";
  constexpr int kLabelColumn = kScreenCols - static_cast<int>(kModeLabel.size()) + 1;
  Line<80> promptRow;
  promptRow.set("<>");
  for (size_t i = 0; i < kModeLabel.size(); ++i) promptRow(kLabelColumn + static_cast<int>(i)) = kModeLabel[i];
  scr.buffer[scr.currentRow] = promptRow;
  scr.con.setPosition(scr.currentRow, kLabelColumn);
  scr.con.write(kModeLabel);
  // The line is typed left of the label (it scrolls when it is longer).
  scr.con.setWindow(2, 1, scr.last + 1, kLabelColumn - 2);
  scr.con.setPosition(scr.currentRow, 4);
  std::string text;
  try {
    text = scr.readLine(80);
  } catch (const EndOfInput&) {
    scr.setCommandWindow();
    scr.redrawWindow();
    throw;
  }
  scr.setCommandWindow();
  c.cmdLine.set(text);
  scr.buffer[scr.currentRow] = c.cmdLine;
  scr.showMenuBar(menu::kTitle);
  scr.redrawWindow();
}

void blankRow(Screen& scr, int row) {
  if (row < 1 || row > scr.last) return;
  scr.setCommandWindow();
  scr.con.setPosition(row, 1);
  scr.con.write(std::string(kScreenCols, ' '));
}

// Whether the text goes on in the next line: an "&" before any "!" comment.
// The first line's command word is no argument and is passed over, as the
// tokenizer does.
bool continues(std::string_view text, bool firstLine) {
  size_t from = 0;
  if (firstLine) {
    from = text.find(' ');
    if (from == std::string_view::npos) return false;
  }
  text = text.substr(from);
  text = text.substr(0, text.find('!'));
  return text.find('&') != std::string_view::npos;
}

// A command dropped from the command file (skipped or replaced) takes its
// continuation lines with it: on their own they are no command.  They are
// counted like every line read, but neither shown nor logged.
void dropContinuationLines(Session& s, const Line<80>& dropped) {
  ControlRecord& c = s.ctl;
  // Statements and comments have no continuation lines.
  std::string_view text = dropped.all();
  if (text.empty() || text[0] == '*') return;
  if (text[0] == ' ' && text.find('=') != std::string_view::npos) return;
  bool first = true;
  Line<80> line = dropped;
  while (continues(line.all(), first)) {
    first = false;
    if (s.files.command.next(line) != CommandFile::Read::Ok) return;
    ++c.fileLines;
    // The tokenizer ends a continuation at a comment or "end" line.
    if (line(1) == '*' || line.cols(1, 3) == "end") return;
  }
}

}  // namespace

void modeMenu(Session& s) {
  ControlRecord& c = s.ctl;
  if (c.autopauseArmed) c.autopauseThreshold = c.autopauseCounter + s.screen.half - 1;
  for (bool again = true; again;) {
    again = false;
    switch (menuKey(s, menu::kMode)) {
      case 'A':
        setInteractive(c);
        break;
      case 'F':
        setFileInput(s, false);
        break;
      case 'S':
        setFileInput(s, true);
        break;
      case 'H':
        again = helpViewer(s) == kHelpLeft;
        break;
      case ' ':
      case 27:  // Esc closes the menu as Enter does: the mode stays
        break;
      default:
        again = true;
        break;
    }
  }
  showModeMenuBar(s);
}

int cmdMode(Session& s) {
  ControlRecord& c = s.ctl;
  switch (c.cmdVariant) {
    case 1:  // fileinput
      setFileInput(s, false);
      break;
    case 2:  // stepbystep
      setFileInput(s, true);
      break;
    case 3:  // interactive
      setInteractive(c);
      break;
    default:  // mode
      modeMenu(s);
      return 0;
  }
  showModeMenuBar(s);
  return 0;
}

void autopauseMenu(Session& s) {
  AutopauseMenuGuard guard;
  ControlRecord& c = s.ctl;
  for (;;) {
    writeIncrement(s);
    switch (menuKey(s, menu::kAutopause)) {
      case ' ':
        setAutopauseThreshold(s);
        break;
      case 'I':
        readIncrement(s);
        setAutopauseThreshold(s);
        break;
      case 'O':
        c.autopauseArmed = false;
        c.autopauseCounter = c.autopauseThreshold = 0;
        break;
      case 'M':
        c.cmdVariant = 0;
        modeMenu(s);
        if (c.inputUnit == kKeyboard || c.stepByStep) c.autopauseArmed = false;
        break;
      case 'H':
        if (helpViewer(s) == kHelpLeft) continue;
        setAutopauseThreshold(s);
        break;
      default:
        continue;
    }
    break;
  }
  s.screen.showMenuBar(menu::kTitle);
  s.screen.setCommandWindow();
}

void autopauseCheck(Session& s) {
  ControlRecord& c = s.ctl;
  if (c.inputUnit != kCommandUnit || c.stepByStep || gInAutopauseMenu) return;
  if (!c.autopauseArmed) {
    // Start-up: armed with the menu shown before the first line.
    c.autopauseArmed = true;
    c.autopauseCounter = c.autopauseThreshold = 0;
    autopauseMenu(s);
    return;
  }
  if (c.autopauseCounter < c.autopauseThreshold) {
    ++c.autopauseCounter;
    return;
  }
  autopauseMenu(s);
  // The line about to be read or shown counts towards the next pause, so
  // that an increment of n pauses after every n lines.
  if (c.autopauseArmed) ++c.autopauseCounter;
}

int cmdAutopause(Session& s) {
  ControlRecord& c = s.ctl;
  int increment = s.screen.half;
  if (c.nInts >= 1) {
    if (c.argInts[1] >= 1 && c.argInts[1] <= 999)
      increment = c.argInts[1];
    else
      report(s, "(A,I3,A)", " Autopause increment must be 1 .. 999; ", increment, " lines are used.");
  }
  c.autopauseIncrement = increment;
  const char option = optionChar(c);
  c.autopauseCounter = c.autopauseThreshold = 0;
  switch (option) {
    case 'F':
      c.autopauseArmed = false;
      break;
    case 'N':
      // Armed without pausing now: the first pause comes after the increment.
      c.autopauseArmed = true;
      c.autopauseThreshold = increment;
      break;
    default:
      c.autopauseArmed = true;
      autopauseMenu(s);
      break;
  }
  return 0;
}

int stepByStepMenu(Session& s) {
  ControlRecord& c = s.ctl;
  Screen& scr = s.screen;
  Console& con = scr.con;
  for (;;) {
    scr.showMenuBar(menu::kStepByStep);
    scr.setCommandWindow();
    // Comment lines are not offered.
    if (c.cmdLine(1) == '*') {
      scr.redrawWindow();
      return 0;
    }
    // The current row is blanked first, so that the offer on the first row
    // stays visible when the current row is the first one.
    blankRow(scr, scr.currentRow);
    std::string next = "Next: " + std::string(c.cmdLine.cols(1, 74));
    auto showNext = [&scr, &con, &next] {
      scr.setCommandWindow();
      con.setTextColor(scr.highlightColor);
      con.setPosition(1, 1);
      con.write(next);
      con.setTextColor(scr.normalColor);
    };
    showNext();
    con.transcript(next);
    char choice = 0;
    {
      Screen::RedrawScope redraw(scr, showNext);
      choice = menuKey(s, menu::kStepByStep);
    }
    switch (choice) {
      case ' ':
        scr.redrawWindow();
        return 0;
      case 'I':
        // The file line is read again after the typed one.
        s.files.command.stepBack();
        --c.fileLines;
        blankRow(scr, scr.currentRow);
        c.cmdLine.clear();
        readTypedLine(s);
        return 0;
      case 'R':
        dropContinuationLines(s, c.cmdLine);
        c.cmdLine.clear();
        readTypedLine(s);
        return 0;
      case 'S':
        dropContinuationLines(s, c.cmdLine);
        scr.buffer[scr.currentRow].clear();
        blankRow(scr, scr.currentRow);
        scr.showRow(1);  // the offer goes; what row 1 holds comes back
        c.cmdLine.clear();
        return 2;
      case 'M':
        c.cmdVariant = 0;
        modeMenu(s);
        scr.redrawWindow();
        return 0;
      case 'H':
        if (helpViewer(s) == kHelpLeft) continue;
        scr.redrawWindow();
        return 0;
      default:
        continue;
    }
  }
}

}  // namespace velor
