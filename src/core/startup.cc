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
  std::string l(lower), u(lower);
  for (char& ch : u)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (fileExists(l)) return l;
  if (fileExists(u)) return u;
  return {};
}

std::string padded(std::string_view t, size_t n) {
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

int startUp(Session& s) {
  ControlRecord& c = s.ctl;
  Screen& scr = s.screen;
  Console& con = scr.con;
  con.setWindow(1, 1, scr.rows, kScreenCols);
  con.clearScreen();
  c.inputUnit = kCommandUnit;
  bool inputFound = false, interactiveRequested = false, printExists = false;
  std::string inputName = "velor.dat";
  std::string printName = "velor.prt";
  std::string helpName = "velor.hlp";
  std::string libraryName = "velor.mlb";
  bool haveArgs = !s.args.empty();

  std::string lookedFor = inputName;  // the command file the user is told of
  if (haveArgs) {
    auto f = findArgument(s, ".dat");
    if (f.code == 3) {
      inputName = f.text;
      inputFound = true;
    } else if (f.code == 4) {
      lookedFor = f.text;
    }
  }
  if (!inputFound) {
    std::string d = existingDefault("velor.dat");
    if (!d.empty()) {
      inputName = d;
      inputFound = true;
    }
  }
  if (haveArgs) {
    if (findArgument(s, "interactive").code == 2) {
      c.inputUnit = kKeyboard;
      interactiveRequested = true;
    }
    if (findArgument(s, "stepbystep").code == 2) c.stepByStep = true;
  }
  {
    auto f = haveArgs ? findArgument(s, ".prt") : ArgumentFound{};
    if (f.code == 3) {
      printName = f.text;
      printExists = true;
    } else if (f.code == 4) {
      printName = f.text;
    } else {
      std::string d = existingDefault("velor.prt");
      if (!d.empty()) {
        printName = d;
        printExists = true;
      }
    }
  }
  {
    auto f = haveArgs ? findArgument(s, ".hlp") : ArgumentFound{};
    if (f.code == 3) {
      helpName = f.text;
      c.helpPresent = true;
    } else {
      // A help file named but missing: the current directory's default only.
      // None named: also the one built or installed with the program.
      std::string d;
      if (f.code >= 2) {
        d = existingDefault("velor.hlp");
      } else {
        for (const std::string& place : defaultHelpPlaces())
          if (fileExists(place)) {
            d = place;
            break;
          }
      }
      c.helpPresent = !d.empty();
      if (c.helpPresent) helpName = d;
    }
    if (!c.helpPresent) {
      // The start screen only says there is none; tell where it was sought,
      // so that a broken installation can be mended.
      std::string notice = helpFileNotFound(
          f.code >= 2 ? helpFilePlaces(f.text, false) : defaultHelpPlaces());
      // Standard error, like every other diagnostic: at once when headless,
      // after the full screen has ended otherwise (it would be wiped).
      if (!con.headless()) {
        s.afterScreenNotices.push_back(notice);
      } else if (s.diagnostics) {
        *s.diagnostics << "velor:" << notice << "\n";
        s.diagnostics->flush();
      }
    }
  }
  if (haveArgs) {
    auto f = findArgument(s, ".mlb");
    if (f.code == 3 || f.code == 4) libraryName = f.text;
  }

  if (!inputFound) {
    inputName = "interactive";
    if (!interactiveRequested) {
      // One line says what was looked for and how to start without a file;
      // each question has a row of its own below it.
      const std::string intro = " " + lookedFor + " not found; interactive starts at the keyboard.";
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
          typed = std::string(trimRight(scr.readLine(30)));
        } catch (const EndOfInput&) {
          // No command file and nobody to name one: the run cannot start.
          tellStartProblem(s, "cannot open the command file " + lookedFor + ": " + whyUnreadable(lookedFor));
          return kStartFailed;
        }
        while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
        if (lowered(typed) == "interactive") {
          c.inputUnit = kKeyboard;
          break;
        }
        if (fileExists(typed)) {
          inputName = typed;
          inputFound = true;
          break;
        }
      }
    }
  }

  // Files of the run that cannot be used, in the system's words.
  std::vector<std::string> problems;
  if (inputFound) {
    if (s.files.command.open(inputName)) {
      c.inputFileOpen = true;
    } else {
      // Exists but cannot be read: on the terminal the run starts at the keyboard.
      problems.push_back("cannot open the command file " + inputName + ": " + std::strerror(errno));
      c.inputFileOpen = false;
      c.inputUnit = kKeyboard;
    }
    c.fileLines = 0;
  }
  if (!s.files.print.open(printName)) {
    problems.push_back("cannot open the print file " + printName + ": " +
                       std::strerror(s.files.print.failure()));
    printExists = false;
  }
  if (c.helpPresent) {
    s.files.help = std::fopen(helpName.c_str(), "rb");
    if (!s.files.help) c.helpPresent = false;
  }
  if (!c.helpPresent) helpName = "No help file exists.";
  // A scripted run that cannot start leaves no library file behind.
  const bool startsAnyway = !con.headless() || problems.empty();
  struct stat libraryStat;
  const bool libraryExisted = ::stat(libraryName.c_str(), &libraryStat) == 0;
  if (startsAnyway && !s.lib.file.open(libraryName))
    problems.push_back("cannot create the matrix library file " + libraryName + ": " + std::strerror(errno));
  if (con.headless() && !problems.empty()) {
    for (const auto& p : problems) {
      tellStartProblem(s, p);
      printText(s, " " + p);
    }
    return kStartFailed;
  }
  c.inputName.assign(inputName);
  c.printName.assign(printName);
  c.libraryName.assign(libraryName);
  c.helpName.assign(helpName);

  scr.buffer.clear();
  // The file set-up, rows 18..21.  The print file's copy has 79 columns,
  // the screen shows these rows from column 23: a name longer than the room
  // after its label is shortened in the middle, for each on its own.
  std::pair<std::string_view, std::string_view> fileRows[4] = {
      {"Input File ........... ", inputName},
      {printExists ? "Output File (appended) " : "Output File .......... ", printName},
      {"Matrix Library File .. ", libraryName},
      {"VELOR Help File ...... ", helpName}};
  auto setFileRows = [&](size_t width) {
    for (int k = 0; k < 4; ++k) {
      const auto& [label, name] = fileRows[k];
      char text[kScreenCols];
      char* end = std::copy(label.begin(), label.end(), text);
      end = appendFitted(end, name, width - label.size());
      scr.buffer[18 + k].set(std::string_view(text, static_cast<size_t>(end - text)));
    }
  };
  setFileRows(79);
  if (c.inputUnit == kCommandUnit) {
    if (c.stepByStep) {
      scr.buffer[23].set("Input Mode ........... stepbystep");
    } else {
      scr.buffer[23].set("Input Mode ........... fileinput");
      // A scripted run has no screen to pause for.
      if (!con.headless()) c.autopauseArmed = true;
    }
  } else {
    scr.buffer[23].set("Input Mode ........... interactive");
    c.inputFileOpen = false;
  }

  // The start screen.
  buildStartScreen(s);
  con.setWindow(1, 1, scr.rows, kScreenCols);
  con.setTextColor(scr.normalColor);
  con.setBackground(scr.menuBackground);
  con.clearScreen();
  // The rows go to the print file as they stand, 79 columns each.
  for (int r = 1; r <= 6; ++r) printText(s, scr.buffer[r].cols(1, 79));
  for (int r = 17; r <= 24; ++r) printText(s, scr.buffer[r].cols(1, 79));
  for (const auto& p : problems) printText(s, " " + p);
  // A print file that takes no text (a full disk) shows here, before anything
  // else is entrusted to it.
  s.files.print.flush();
  if (s.files.print.isOpen() && s.files.print.failure()) {
    problems.push_back("cannot write the print file " + printName + ": " +
                       std::strerror(s.files.print.failure()));
    fileRows[1].first = "Output File .......... ";  // nothing is appended to it
  }
  if (!problems.empty()) {
    if (con.headless()) {
      for (const auto& p : problems) tellStartProblem(s, p);
      s.lib.file.close();
      if (!libraryExisted) ::unlink(libraryName.c_str());
      return kStartFailed;
    }
    // The terminal shows them between the information lines and the logo.
    for (size_t k = 0; k < problems.size() && k < 3; ++k) {
      std::string text = problems[k];
      if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      scr.buffer[6 + static_cast<int>(k)].set(" " + text);
      tellStartProblem(s, problems[k]);
    }
    c.startFailed = true;
  }
  setFileRows(kScreenCols - 22);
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
  if (key && (key->ch == 'N' || key->ch == 'n')) {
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
