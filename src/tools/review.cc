#include "tools/review.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/errors.h"
#include "matrix/file_ops.h"

namespace velor {

namespace {

// The line store holds at most 1005 - last lines: 500 in its first part and
// the rest in a second part that repeats the last window of the first, so
// that a page can straddle the two.
constexpr int kStoreLines = 1005;
constexpr std::string_view kTooBig = "  File is too big w/ incomplete viewing. <ENTER>_to_Continue";
constexpr uint8_t kScanQ = 16, kScanM = 50;

struct Review {
  int variant = kReviewInput;
  std::vector<Line<80>> lines;  // the store, and blank lines after the command file
  int linesRead = 0;            // lines of the file held in the store
  int first = 1;                // first line shown
  int entry = 0;                // command-file position at entry (lines read)
  int position = 0;             // command-file position: the last line read
};

// Reads records into the store up to its limit; true when the file goes on.
// Records are cut to 80 columns and control bytes read as blanks, so binary
// files and overlong lines show as text.
bool load(CommandFile& f, int limit, std::vector<Line<80>>& out) {
  Line<80> l;
  while (static_cast<int>(out.size()) < limit) {
    if (f.next(l) != CommandFile::Read::Ok) return false;
    out.push_back(l);
  }
  return f.next(l) == CommandFile::Read::Ok;
}

// The file of reviewfile: its first file-name argument as typed, else in
// lower case (file names are usually lower case); empty when neither exists.
std::string namedFile(const ControlRecord& c) {
  if (c.nFiles < 1) return {};
  std::string typed = c.argFilesAsTyped[1].str();
  if (fileExists(typed)) return typed;
  std::string lower = c.argFiles[1].str();
  if (fileExists(lower)) return lower;
  return {};
}

// Menu line 10 for this review: the file name from column 8 (its end when
// it is too long), "Mark" for the command file only.
void setUpMenu(Screen& scr, int variant, std::string name) {
  MenuLine& ml = scr.menus[menu::kReview];
  for (int col = 8; col <= 38; ++col) ml.text(col) = ' ';
  const size_t room = variant == kReviewInput ? 26 : 31;
  if (name.size() > room) name = name.substr(name.size() - room);
  for (size_t i = 0; i < name.size(); ++i) ml.text(8 + static_cast<int>(i)) = name[i];
  ml.nRanges = 0;
  if (variant == kReviewInput) {
    const std::string_view mark = "Mark";
    for (size_t i = 0; i < mark.size(); ++i) ml.text(35 + static_cast<int>(i)) = mark[i];
    ml.ranges[ml.nRanges++] = {35, 35};
  }
  ml.ranges[ml.nRanges++] = {40, 63};
  ml.ranges[ml.nRanges++] = {68, 70};
}

void drawPage(Session& s, const Review& r) {
  Screen& scr = s.screen;
  Console& con = scr.con;
  scr.setCommandWindow();
  for (int row = 1; row <= scr.last; ++row) {
    const int n = r.first + row - 1;
    Line<80> text;
    if (n >= 1 && n <= static_cast<int>(r.lines.size())) text = r.lines[static_cast<size_t>(n - 1)];
    if (r.variant == kReviewInput && n >= 1) {
      if (n == r.entry) text(79) = gfx::kFullBlock;
      if (n == r.position) text(80) = gfx::kFullBlock;
    }
    con.setPosition(row, 1);
    con.write(text.all());
  }
  // The number of lines and the first line shown, at the right end, a
  // blank after "Quit|Esc" (the line count, "/", the first line shown).
  Line<80>& menuText = scr.menus[menu::kReview].text;
  const std::string right = fmt::format("(1X,I4.4,'/',I4)", r.linesRead, r.first);
  for (int i = 0; i < 10; ++i) menuText(71 + i) = right[static_cast<size_t>(i)];
  scr.showMenuBar(menu::kReview);
}

// The pause when the file holds more lines than the store: Enter goes on.
void tooBigPause(Session& s) {
  Screen& scr = s.screen;
  scr.setCommandWindow();
  scr.con.setTextColor(scr.highlightColor);
  scr.con.setPosition(scr.last, 1);
  scr.con.write(std::string(kTooBig) + std::string(kScreenCols - kTooBig.size(), ' '));
  scr.con.setTextColor(scr.normalColor);
  scr.con.transcript(kTooBig);
  Screen::RedrawScope redraw(scr, [&scr] {
    scr.setCommandWindow();
    scr.con.setTextColor(scr.highlightColor);
    scr.con.setPosition(scr.last, 1);
    scr.con.write(kTooBig);
    scr.con.setTextColor(scr.normalColor);
  });
  while (scr.waitKey().scan != scan::kEnter) {
  }
}

void browse(Session& s, Review& r) {
  const Screen& scr = s.screen;
  const int total = static_cast<int>(r.lines.size());
  // The page follows the window when the terminal changes size.
  Screen::RedrawScope redraw(s.screen, [&s, &r] { drawPage(s, r); });
  for (;;) {
    drawPage(s, r);
    Key k = s.screen.waitKey();
    const int step = (scr.last + 1) / 2;
    // The command file's last line may go up to the top, not beyond.
    int maxFirst = total - scr.last + 1;
    if (r.variant == kReviewInput) maxFirst = std::min(maxFirst, r.linesRead);
    maxFirst = std::max(1, maxFirst);
    switch (k.scan) {
      case scan::kEsc:
      case kScanQ:
        return;
      case scan::kHome:
        r.first = 1;
        break;
      case scan::kUp:
        --r.first;
        break;
      case scan::kDown:
        ++r.first;
        break;
      case scan::kPgUp:
        r.first -= step;
        break;
      case scan::kPgDn:
        r.first += step;
        break;
      case scan::kEnd:
        // The file's last line at the bottom (the blank lines after the
        // command file are there to scroll its end upwards, not to be shown).
        r.first = r.linesRead - scr.last + 1;
        break;
      case kScanM:
        // The position may not go past the last line of the file.
        if (r.variant == kReviewInput) r.position = std::min(r.first, r.linesRead);
        break;
      default:
        break;
    }
    r.first = std::clamp(r.first, 1, maxFirst);
  }
}

// Matrices made after the position are undone when the position goes back
// before it: every matrix created by a later line, from the highest number
// down, except the finite-element model's own matrix.  The creation line,
// not the line stamp, decides: a later line that only changed a matrix
// (read, a file load) re-stamps it, and replaying from the position needs
// the matrix that was there before.
void rollBackAfter(Session& s, int position) {
  Library& lib = s.lib;
  for (int i = lib.matCount; i >= 1; --i)
    if (lib.dir[i].createdLine > position && i != kUpperLayers.locateFeModel(s)) deleteMatrix(s, i);
}

// Leaving the command file's review: the position takes effect, and the file
// is read again from its start up to it, so that the next line read is the
// one after it (a file that changed meanwhile is followed as it now is).
void leaveCommandFile(Session& s, const Review& r) {
  ControlRecord& c = s.ctl;
  if (r.position != r.entry) {
    if (r.position < r.entry) {
      c.inputUnit = kKeyboard;
      rollBackAfter(s, r.position);
    }
    // New matrices are stamped with the lines as the file counts them.
    c.fileLines = r.position;
  }
  s.files.command.rewind();
  s.files.command.seekRecord(r.position);
}

void finish(Session& s, const Review& r) {
  s.screen.con.setCursorVisible(true);
  if (r.variant == kReviewInput) leaveCommandFile(s, r);
  s.screen.showMenuBar(menu::kTitle);
  s.screen.redrawWindow();
}

}  // namespace

int reviewViewer(Session& s, int variant) {
  Screen& scr = s.screen;
  ControlRecord& c = s.ctl;
  scr.setCommandWindow();
  Review r;
  r.variant = variant;
  CommandFile other;  // the print file or the named file, read on its own
  CommandFile* source = &other;
  std::string name;
  if (variant == kReviewFile) {
    // A name cut to its 30 characters could show another file.
    if (fileops::fileArgumentCut(s, 1)) return raiseError(s, err::kFileNameTooLong);
    std::string path = namedFile(c);
    if (path.empty() || !other.open(path)) return raiseError(s, 70);
    name = path;
  } else if (variant == kReviewOutput) {
    s.files.print.flush();
    if (!s.files.print.isOpen() || !other.open(s.files.print.path())) {
      report(s, "(A)", " The print file cannot be read; there is nothing to review.");
      return 0;
    }
    name = c.printName.str();
  } else {
    r.variant = kReviewInput;
    if (!s.files.command.isOpen()) {
      report(s, "(A)", " No command file is open; there is nothing to review.");
      return 0;
    }
    source = &s.files.command;
    r.entry = r.position = source->pos();
    name = c.inputName.str();
    source->rewind();
  }
  // The classic store lived in the work arrays of slots 2 and 1.
  releaseSlot(s.lib, 1);
  releaseSlot(s.lib, 2);
  setUpMenu(scr, r.variant, name);
  try {
    const bool more = load(*source, kStoreLines - scr.last, r.lines);
    r.linesRead = static_cast<int>(r.lines.size());
    other.close();
    // Blank lines after the command file, so that its last lines can be
    // scrolled to the top.
    if (r.variant == kReviewInput) r.lines.resize(r.lines.size() + static_cast<size_t>(scr.last));
    if (more) tooBigPause(s);
    scr.con.setCursorVisible(false);
    browse(s, r);
  } catch (const EndOfInput&) {
    finish(s, r);
    throw;
  }
  finish(s, r);
  return 0;
}

int cmdReview(Session& s) { return reviewViewer(s, s.ctl.cmdVariant); }

}  // namespace velor
