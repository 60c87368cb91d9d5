#include "core/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/session.h"
#include "core/input_modes.h"
#include "tools/help_file.h"
#include "tools/time_report.h"

namespace velor {

const char* const kLogo[7] = {
    // V          E           L           O           R
    "11      11  111111111  11          1111111    11111111    ",
    "11      11  11         11         11     11   11     11   ",
    " 11    11   11         11         11     11   11     11   ",
    " 11    11   11111111   11         11     11   11111111    ",
    "  11  11    11         11         11     11   11   11     ",
    "   1111     11         11         11     11   11    11    ",
    "    11      111111111  111111111   1111111    11     11   ",
};

namespace {

constexpr std::string_view kTitle = "Matrix Interpreter for Structural Systems";  // 41 columns
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Either spelling of a default name, on this case-sensitive system.
std::string existingDefault(std::string_view lower) {
  // The lower-case spelling wins when both exist; an empty result means neither does.
  std::string l(lower), u(lower);
  for (char& ch : u)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (fileExists(l)) return l;
  if (fileExists(u)) return u;
  return {};
}

std::string padded(std::string_view t, size_t n) {
  // The result is exactly n characters long: longer text is cut, shorter text gets blanks on the
  // right.
  std::string r(t.substr(0, std::min(t.size(), n)));
  r.resize(n, ' ');
  return r;
}

// The system's reason why a file cannot serve as the command file.
std::string whyUnreadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return "not a regular file";
  }
  return std::strerror(errno);
}

// A file of the run that cannot be used.  Headless, the run cannot start:
// one line on standard error.  On the terminal the start screen shows it
// (and it is repeated on standard error once the screen is given back).
void tellStartProblem(Session& s, const std::string& text) {
  if (s.screen.con.headless()) {
    if (s.diagnostics) {
      *s.diagnostics << "velor: " << text << "\n";
      s.diagnostics->flush();
    }
  } else {
    s.afterScreenNotices.push_back(" " + text);
  }
}

// Appends the name at `out`, shortened in the middle so that it fits n
// columns; returns the end of what it wrote.
char* appendFitted(char* out, std::string_view name, size_t n) {
  if (name.size() <= n) return std::copy(name.begin(), name.end(), out);
  const size_t tail = (n - 3) / 2, head = n - 3 - tail;
  out = std::copy_n(name.data(), head, out);
  out = std::copy_n("...", 3, out);
  return std::copy_n(name.data() + name.size() - tail, tail, out);
}

// The places the help file is looked for when none is named: the current
// folder's, then those beside the program.  The list is the same for every
// run of the process (the search through it is not).
const std::vector<std::string>& defaultHelpPlaces() {
  static const std::vector<std::string> places = helpFilePlaces();
  return places;
}

}  // namespace

ArgumentFound findArgument(const Session& s, std::string_view key) {
  ArgumentFound f;
  if (s.args.empty()) return f;
  std::string k(trimRight(key));
  for (size_t i = 0; i < s.args.size(); ++i) {
    // Names from the command line are used in full: only what the file
    // commands and stored files hold keeps to 30 characters.
    std::string low = lowered(s.args[i]);
    if (low.find(k) == std::string::npos) continue;
    f.index = static_cast<int>(i) + 1;
    f.text = s.args[i];
    if (f.text.find('.') == std::string::npos)
      f.code = 2;
    else
      f.code = fileExists(f.text) ? 3 : 4;
    return f;
  }
  f.code = 1;
  return f;
}

void buildStartScreen(Session& s) {
  Screen& scr = s.screen;
  TimeOfDay t = s.clock.now();
  std::string title = fmt::format("(3X,A41,' (VELOR)',2X,I2,':',I2.2,':',I2.2,2X,A3,'/',I2.2,'/',I4)",
                                  padded(kTitle, 41), t.hours, t.minutes, t.seconds,
                                  kMonths[(t.month + 11) % 12], t.day, t.year);
  scr.buffer[1].set(title);
  scr.setTitleLine(title);
  scr.buffer[2].set("   A command-driven matrix interpreter for frame, truss and grid models.");
  scr.buffer[3].set("   Matrix library of 120 matrices up to 127 x 127; every line is logged.");
  scr.buffer[4].set("   Type help for the topics menu, stop to end the session.");
  static const std::string versionLine = fmt::format("(3X,'VELOR version ',A)", kVersion);
  scr.buffer[5].set(versionLine);
  scr.setArrows();
  // The marked columns of the logo, found once: the logo does not change.
  struct LogoRow {
    int count = 0;
    uint8_t cols[60];
  };
  static const std::array<LogoRow, 7> logo = [] {
    std::array<LogoRow, 7> rows{};
    for (int r = 0; r < 7; ++r) {
      const std::string_view row = std::string_view(kLogo[r]).substr(0, 60);
      for (size_t c = 0; c < row.size(); ++c)
        if (row[c] == '1') rows[r].cols[rows[r].count++] = static_cast<uint8_t>(10 + c);
    }
    return rows;
  }();
  for (int r = 1; r <= 7; ++r) {
    if (logo[r - 1].count == 0) continue;
    Line<80>& row = scr.buffer[8 + r];
    for (int k = 0; k < logo[r - 1].count; ++k) row(logo[r - 1].cols[k]) = gfx::kLowerHalf;
  }
}

namespace {

// The four files of a run as start-up finds them, and what it learns on the
// way.
struct RunFiles {
  std::string input = "velor.dat";
  std::string print = "velor.prt";
  std::string help = "velor.hlp";
  std::string library = "velor.mlb";
  std::string lookedFor = "velor.dat";  // the command file the user is told of
  bool inputFound = false;
  bool interactiveRequested = false;
  bool printExists = false;
  bool libraryExisted = false;
  // Files of the run that cannot be used, in the system's words.
  std::vector<std::string> problems;
  // Arguments that are not used as they were meant: the run goes on.
  std::vector<std::string> warnings;
};

// Only the first argument with a file kind's ending names that file: a
// further one is said to be unused rather than dropped in silence.
void noteUnusedFileArguments(const Session& s, RunFiles& f) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {".dat", "command file"}, {".prt", "print file"}, {".hlp", "help file"}, {".mlb", "matrix library file"}};
  for (const auto& [key, kind] : kKinds) {
    const std::string* first = nullptr;
    for (const std::string& a : s.args) {
      if (lowered(a).find(key) == std::string::npos) continue;
      if (!first)
        first = &a;
      else
        f.warnings.push_back(a + " is not used: only the first " + std::string(key) + " argument, " + *first +
                             ", names the " + std::string(kind));
    }
  }
}

// What start-up worked around: in the print file after the start screen,
// on standard error, and counted (exit status 3).
void reportStartWarnings(Session& s, const RunFiles& f) {
  for (const std::string& w : f.warnings) {
    ++s.ctl.warnings;
    printText(s, " WARNING: " + w);
    tellStartProblem(s, "warning: " + w);
  }
}

// The command file: one named on the command line that exists, else the
// default; and the input mode the arguments ask for.
void chooseCommandFile(Session& s, RunFiles& f) {
  ControlRecord& c = s.ctl;
  const bool haveArgs = !s.args.empty();
  if (haveArgs) {
    auto a = findArgument(s, ".dat");
    if (a.code == 3) {
      f.input = a.text;
      f.inputFound = true;
    } else if (a.code == 4) {
      f.lookedFor = a.text;
    }
  }
  if (!f.inputFound) {
    std::string d = existingDefault("velor.dat");
    if (!d.empty()) {
      f.input = d;
      f.inputFound = true;
    }
  }
  if (haveArgs) {
    if (findArgument(s, "interactive").code == 2) {
      c.inputUnit = kKeyboard;
      f.interactiveRequested = true;
    }
    if (findArgument(s, "stepbystep").code == 2) c.stepByStep = true;
  }
}

// The print file: named (existing or new), else the default's existing
// spelling, else the default.
void choosePrintFile(Session& s, RunFiles& f) {
  auto a = !s.args.empty() ? findArgument(s, ".prt") : ArgumentFound{};
  if (a.code == 3) {
    f.print = a.text;
    f.printExists = true;
  } else if (a.code == 4) {
    f.print = a.text;
  } else {
    std::string d = existingDefault("velor.prt");
    if (!d.empty()) {
      f.print = d;
      f.printExists = true;
    }
  }
}

// The help file, and where it was sought when there is none.
void chooseHelpFile(Session& s, RunFiles& f) {
  ControlRecord& c = s.ctl;
  if (s.noHelpFile) {
    c.helpPresent = false;
    return;
  }
  auto a = !s.args.empty() ? findArgument(s, ".hlp") : ArgumentFound{};
  if (a.code == 3) {
    f.help = a.text;
    c.helpPresent = true;
  } else {
    if (a.code == 4) f.warnings.push_back("the help file " + a.text + " named on the command line does not exist");
    // A help file named but missing: the current directory's default only.
    // None named: also the one built or installed with the program.
    std::string d;
    if (a.code >= 2) {
      d = existingDefault("velor.hlp");
    } else {
      for (const std::string& place : defaultHelpPlaces())
        if (fileExists(place)) {
          d = place;
          break;
        }
    }
    c.helpPresent = !d.empty();
    if (c.helpPresent) f.help = d;
  }
  if (c.helpPresent) return;
  // The start screen only says there is none; tell where it was sought, so
  // that a broken installation can be mended.
  std::string notice = helpFileNotFound(a.code >= 2 ? helpFilePlaces(a.text, false) : defaultHelpPlaces());
  // Standard error, like every other diagnostic: at once when headless,
  // after the full screen has ended otherwise (it would be wiped).
  if (!s.screen.con.headless()) {
    s.afterScreenNotices.push_back(notice);
  } else if (s.diagnostics) {
    *s.diagnostics << "velor:" << notice << "\n";
    s.diagnostics->flush();
  }
}

void chooseLibraryFile(Session& s, RunFiles& f) {
  if (s.args.empty()) return;
  auto a = findArgument(s, ".mlb");
  if (a.code == 3 || a.code == 4) f.library = a.text;
}

// No command file and no "interactive" argument: the user names a file or
// types "interactive".  0, or kStartFailed when the input ended first.
int askForCommandFile(Session& s, RunFiles& f) {
  Screen& scr = s.screen;
  Console& con = scr.con;
  // One line says what was looked for and how to start without a file;
  // each question has a row of its own below it.
  const std::string intro = " " + f.lookedFor + " not found; interactive starts at the keyboard.";
  const std::string prompt = " Input File does not exist; enter new filename: ";
  int row = 1;  // the row of the last question (the first goes below the line)
  auto showIntro = [&] {
    con.setWindow(1, 1, scr.rows, kScreenCols);
    con.clearScreen();
    con.setPosition(1, 1);
    con.write(intro);
  };
  auto showPrompt = [&] {
    con.setWindow(1, 1, scr.rows, kScreenCols);
    con.setPosition(row, 1);
    con.write(prompt);
  };
  showIntro();
  con.transcript(intro);
  Screen::RedrawScope redraw(scr, [&] {
    showIntro();
    row = 2;
    showPrompt();
  });
  for (;;) {
    if (++row > scr.rows) {
      showIntro();
      row = 2;
    }
    showPrompt();
    con.transcript(prompt);
    std::string typed;
    try {
      const AnswerLine answer(scr.con);
      typed = std::string(trimRight(scr.readLine(30)));
    } catch (const EndOfInput&) {
      // No command file and nobody to name one: the run cannot start.
      tellStartProblem(s, "cannot open the command file " + f.lookedFor + ": " + whyUnreadable(f.lookedFor));
      return kStartFailed;
    }
    while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
    if (lowered(typed) == "interactive") {
      s.ctl.inputUnit = kKeyboard;
      return 0;
    }
    if (fileExists(typed)) {
      f.input = typed;
      f.inputFound = true;
      return 0;
    }
  }
}

// Opens the files on their units, collecting what cannot be used.  False
// when a headless run cannot start (told, and logged where the print file
// took it).
bool openRunFiles(Session& s, RunFiles& f) {
  ControlRecord& c = s.ctl;
  Console& con = s.screen.con;
  if (f.inputFound) {
    if (s.files.command.open(f.input)) {
      c.inputFileOpen = true;
    } else {
      // Exists but cannot be read: on the terminal the run starts at the keyboard.
      f.problems.push_back("cannot open the command file " + f.input + ": " + std::strerror(errno));
      c.inputFileOpen = false;
      c.inputUnit = kKeyboard;
    }
    c.fileLines = 0;
  }
  if (!s.files.print.open(f.print)) {
    f.problems.push_back("cannot open the print file " + f.print + ": " + std::strerror(s.files.print.failure()));
    f.printExists = false;
  }
  if (c.helpPresent) {
    s.files.help = std::fopen(f.help.c_str(), "rb");
    if (!s.files.help) c.helpPresent = false;
  }
  if (!c.helpPresent) f.help = "No help file exists.";
  // A scripted run that cannot start leaves no library file behind.
  const bool startsAnyway = !con.headless() || f.problems.empty();
  struct stat libraryStat;
  f.libraryExisted = ::stat(f.library.c_str(), &libraryStat) == 0;
  if (startsAnyway && !s.lib.file.open(f.library))
    f.problems.push_back("cannot create the matrix library file " + f.library + ": " + std::strerror(errno));
  if (con.headless() && !f.problems.empty()) {
    for (const auto& p : f.problems) {
      tellStartProblem(s, p);
      printText(s, " " + p);
    }
    return false;
  }
  c.inputName.assign(f.input);
  c.printName.assign(f.print);
  c.libraryName.assign(f.library);
  c.helpName.assign(f.help);
  return true;
}

// The file set-up, rows 18..21.  The print file's copy has 79 columns, the
// screen shows these rows from column 23: a name longer than the room after
// its label is shortened in the middle, for each on its own.
struct FileSetupRows {
  std::pair<std::string_view, std::string_view> rows[4];

  explicit FileSetupRows(const RunFiles& f)
      : rows{{"Input File ........... ", f.input},
             {f.printExists ? "Output File (appended) " : "Output File .......... ", f.print},
             {"Matrix Library File .. ", f.library},
             {"VELOR Help File ...... ", f.help}} {}

  void put(Screen& scr, size_t width) const {
    for (int k = 0; k < 4; ++k) {
      const auto& [label, name] = rows[k];
      char text[kScreenCols];
      char* end = std::copy(label.begin(), label.end(), text);
      end = appendFitted(end, name, width - label.size());
      scr.buffer[18 + k].set(std::string_view(text, static_cast<size_t>(end - text)));
    }
  }
};

// Row 23: the input mode the run starts in.
void putInputModeRow(Session& s) {
  ControlRecord& c = s.ctl;
  Screen& scr = s.screen;
  if (c.inputUnit == kCommandUnit) {
    if (c.stepByStep) {
      scr.buffer[23].set("Input Mode ........... stepbystep");
    } else {
      scr.buffer[23].set("Input Mode ........... fileinput");
      // A scripted run has no screen to pause for.
      if (!scr.con.headless()) c.autopauseArmed = true;
    }
  } else {
    scr.buffer[23].set("Input Mode ........... interactive");
    c.inputFileOpen = false;
  }
}

// The start screen's rows go to the print file as they stand, 79 columns
// each; a print file that takes no text (a full disk) shows here, before
// anything else is entrusted to it.
void logStartScreen(Session& s, RunFiles& f, FileSetupRows& rows) {
  Screen& scr = s.screen;
  for (int r = 1; r <= 6; ++r) printText(s, scr.buffer[r].cols(1, 79));
  for (int r = 17; r <= 24; ++r) printText(s, scr.buffer[r].cols(1, 79));
  for (const auto& p : f.problems) printText(s, " " + p);
  s.files.print.flush();
  if (s.files.print.isOpen() && s.files.print.failure()) {
    f.problems.push_back("cannot write the print file " + f.print + ": " + std::strerror(s.files.print.failure()));
    rows.rows[1].first = "Output File .......... ";  // nothing is appended to it
  }
}

// Files that cannot be used: a headless run ends (kStartFailed, without the
// library file it made); the terminal shows them between the information
// lines and the logo, and the run goes on.  0 otherwise.
int reportStartProblems(Session& s, const RunFiles& f) {
  if (f.problems.empty()) return 0;
  Screen& scr = s.screen;
  if (scr.con.headless()) {
    for (const auto& p : f.problems) tellStartProblem(s, p);
    s.lib.file.close();
    if (!f.libraryExisted) ::unlink(f.library.c_str());
    return kStartFailed;
  }
  for (size_t k = 0; k < f.problems.size() && k < 3; ++k) {
    std::string text = f.problems[k];
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    scr.buffer[6 + static_cast<int>(k)].set(" " + text);
    tellStartProblem(s, f.problems[k]);
  }
  s.ctl.startFailed = true;
  return 0;
}

// Shows the start screen and asks whether to continue.  False for "N".
bool askToContinue(Session& s) {
  Screen& scr = s.screen;
  Console& con = scr.con;
  // Rows 1 .. 16 at column 2, 17 .. 23 at column 23; a copy is kept for a
  // redraw at another size while the question waits.
  // Every such row is a full screen row of 80 columns.
  char startText[24][kScreenCols];
  auto startRow = [&](int r) { return std::string_view(startText[r], kScreenCols); };
  for (int r = 1; r <= 23; ++r) {
    const int col = r <= 16 ? 2 : 23;
    std::fill_n(startText[r], col - 1, ' ');
    const std::string_view shown = scr.buffer[r].cols(1, 80 - col + 1);
    std::copy(shown.begin(), shown.end(), startText[r] + (col - 1));
    if (r <= scr.rows) con.transcript(startRow(r));
    scr.buffer[r].clear();
  }
  // The question as the transcript shows it, indented to its column.
  constexpr std::string_view kQuestionLine =
      "         File Initialization complete.  Do you wish to continue (Y/N) ? ";
  constexpr std::string_view question = kQuestionLine.substr(9);
  auto drawStart = [&] {
    con.setWindow(1, 1, scr.rows, kScreenCols);
    con.setTextColor(scr.normalColor);
    con.setBackground(scr.menuBackground);
    con.clearScreen();
    for (int r = 1; r <= 23 && r <= scr.rows; ++r) {
      con.setPosition(r, 1);
      con.write(startRow(r));
    }
    // Two empty rows before the question where there is room for them.
    con.setPosition(std::min(scr.rows, 26), 10);
    con.write(question);
  };
  drawStart();
  con.transcript("");
  con.transcript(kQuestionLine);
  con.flush();
  Screen::RedrawScope redraw(scr, drawStart);
  s.screen.aboutToWait();
  // The end of the input counts as Enter, and so does a script that begins
  // with its first command instead of an answer: that line is left to be
  // read as the command it is ("nodepoint ..." would otherwise answer N).
  std::optional<Key> key;
  // The answer decides whether the run goes on: Ctrl-C here ends it.
  con.interruptEnds = true;
  if (con.nextInputIsAKey()) key = con.readKey();
  con.interruptEnds = false;
  return !(key && (key->ch == 'N' || key->ch == 'n'));
}

}  // namespace

int startUp(Session& s) {
  ControlRecord& c = s.ctl;
  Screen& scr = s.screen;
  Console& con = scr.con;
  con.setWindow(1, 1, scr.rows, kScreenCols);
  con.clearScreen();
  c.inputUnit = kCommandUnit;

  RunFiles files;
  chooseCommandFile(s, files);
  choosePrintFile(s, files);
  chooseHelpFile(s, files);
  chooseLibraryFile(s, files);
  noteUnusedFileArguments(s, files);
  if (!files.inputFound) {
    files.input = "interactive";
    if (!files.interactiveRequested && askForCommandFile(s, files) == kStartFailed) return kStartFailed;
  }
  if (!openRunFiles(s, files)) return kStartFailed;

  scr.buffer.clear();
  FileSetupRows rows(files);
  rows.put(scr, 79);
  putInputModeRow(s);

  buildStartScreen(s);
  con.setWindow(1, 1, scr.rows, kScreenCols);
  con.setTextColor(scr.normalColor);
  con.setBackground(scr.menuBackground);
  con.clearScreen();
  logStartScreen(s, files, rows);
  if (reportStartProblems(s, files) == kStartFailed) return kStartFailed;
  reportStartWarnings(s, files);
  rows.put(scr, kScreenCols - 22);
  if (!askToContinue(s)) {
    con.clearScreen();
    return 1;
  }

  c.startTime = secondsNow(s);
  c.lastMark = c.startTime;
  con.setWindow(1, 1, scr.rows, kScreenCols);
  con.clearScreen();
  scr.showMenuBar(menu::kTitle);
  scr.setCommandWindow();
  scr.currentRow = 0;
  return 0;
}

}  // namespace velor
