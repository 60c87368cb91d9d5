#include "tools/review.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/errors.h"
#include "matrix/file_ops.h"

namespace velor {

namespace {

constexpr uint8_t kScanQ = 16, kScanM = 50;

// The whole file in memory with the offset where each line starts, so that
// a page of any file, however long, is drawn without reading it again.
struct Review {
  int variant = kReviewInput;
  std::string text;             // the file's bytes
  std::vector<size_t> starts;   // starts[k] = offset of line k + 1
  int linesRead = 0;            // lines of the file
  int blankAfter = 0;           // blank lines after the command file
  int first = 1;                // first line shown
  int entry = 0;                // command-file position at entry (lines read)
  int position = 0;             // command-file position: the last line read
  int openedAt = 1;             // where the view opened (its top may stay there)

  int total() const { return linesRead + blankAfter; }
  // Line n (1-based) as the command file reads it: cut to 80 columns, a
  // carriage return dropped, tabs and other control bytes read as blanks
  // (binary files and overlong lines show as text).
  Line<80> line(int n) const {
    Line<80> l;
    if (n < 1 || n > linesRead) return l;
    const size_t from = starts[static_cast<size_t>(n - 1)];
    const size_t to = n < linesRead ? starts[static_cast<size_t>(n)] : text.size();
    int col = 0;
    for (size_t k = from; k < to && col < 80; ++k) {
      const auto ch = static_cast<unsigned char>(text[k]);
      if (ch == '\n' || ch == '\r') continue;
      l(++col) = (ch < 32 || ch == 127) ? ' ' : static_cast<char>(ch);
    }
    return l;
  }
  // The first line that starts at or after byte `offset` (1 past the last
  // line when none does).
  int lineAt(long offset) const {
    const auto it = std::lower_bound(starts.begin(), starts.end(), static_cast<size_t>(std::max(offset, 0L)));
    return static_cast<int>(it - starts.begin()) + 1;
  }
};

// Reads the whole file; false when it cannot be read.
bool load(const std::string& path, Review& r) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[1 << 16];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) r.text.append(block, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;
  // A record ends at a line end; a last line without one is a record too.
  for (size_t at = 0; at < r.text.size();) {
    r.starts.push_back(at);
    const size_t nl = r.text.find('\n', at);
    at = nl == std::string::npos ? r.text.size() : nl + 1;
  }
  r.linesRead = static_cast<int>(std::min<size_t>(r.starts.size(), static_cast<size_t>(INT32_MAX / 2)));
  return true;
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

// The number of lines and the first line shown, in the 10 columns at the
// right end of the menu line: " nnnn/ffff" while both fit four digits, the
// numbers as wide as they need beyond that.
std::string lineCounts(int lines, int first) {
  if (lines <= 9999 && first <= 9999) return fmt::format("(1X,I4.4,'/',I4)", lines, first);
  std::string t = fmt::format("(I0,'/',I0)", lines, first);
  if (t.size() > 10) t = fmt::format("(I0)", first);
  return std::string(10 - std::min<size_t>(t.size(), 10), ' ') + t.substr(0, 10);
}

void drawPage(Session& s, const Review& r) {
  Screen& scr = s.screen;
  Console& con = scr.con;
  scr.setCommandWindow();
  for (int row = 1; row <= scr.last; ++row) {
    const int n = r.first + row - 1;
    Line<80> text = r.line(n);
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
  const std::string right = lineCounts(r.linesRead, r.first);
  for (int i = 0; i < 10; ++i) menuText(71 + i) = right[static_cast<size_t>(i)];
  scr.showMenuBar(menu::kReview);
}

// The largest first line: the command file's last line may go up to the
// top, any other file's last line stays at the bottom.
int maxFirst(const Review& r, int last) {
  int m = r.total() - last + 1;
  if (r.variant == kReviewInput) m = std::min(m, r.linesRead);
  // The newest output opens at the top even on a page the file does not fill.
  return std::max({1, m, r.openedAt});
}

void browse(Session& s, Review& r) {
  const Screen& scr = s.screen;
  // The page follows the window when the terminal changes size.
  Screen::RedrawScope redraw(s.screen, [&s, &r] { drawPage(s, r); });
  for (;;) {
    r.first = std::clamp(r.first, 1, maxFirst(r, scr.last));
    drawPage(s, r);
    Key k = s.screen.waitKey();
    const int step = (scr.last + 1) / 2;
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
  const bool markedBack = r.variant == kReviewInput && r.position < r.entry;
  if (r.variant == kReviewInput) leaveCommandFile(s, r);
  s.screen.showMenuBar(menu::kTitle);
  s.screen.redrawWindow();
  // The mark moved back stops the file without a word otherwise: the
  // prompt alone does not tell a person why, nor how the file goes on.
  if (markedBack && !s.screen.con.headless()) {
    std::string note = fmt::format("(A,I0)", " Input is at the keyboard now; fileinput goes on at line ", r.position + 1);
    const std::string file = " of " + s.ctl.inputName.str();
    if (note.size() + file.size() < kScreenCols) note += file;  // a long name would be cut at the window's edge
    showText(s, note + ".");
  }
}

}  // namespace

int reviewViewer(Session& s, int variant) {
  Screen& scr = s.screen;
  ControlRecord& c = s.ctl;
  scr.setCommandWindow();
  Review r;
  r.variant = variant;
  std::string name, path;
  if (variant == kReviewFile) {
    // A name cut to its 30 characters could show another file.
    if (fileops::fileArgumentCut(s, 1)) return raiseError(s, err::kFileNameTooLong);
    path = namedFile(c);
    if (path.empty() || !load(path, r)) return raiseError(s, err::kFileMissing);
    name = path;
  } else if (variant == kReviewOutput) {
    s.files.print.flush();
    if (!s.files.print.isOpen() || !load(s.files.print.path(), r)) {
      report(s, "(A)", " The print file cannot be read; there is nothing to review.");
      return 0;
    }
    name = c.printName.str();
    // The print file grows run after run: it opens at its newest output,
    // the first line of the last report told in the command window, or
    // else the first line this run wrote.
    const long newest = s.tools.newestOutput >= 0 ? s.tools.newestOutput : s.files.print.runStart();
    r.first = r.openedAt = std::min(r.lineAt(newest), std::max(r.linesRead, 1));
  } else {
    r.variant = kReviewInput;
    if (!s.files.command.isOpen() || !load(s.files.command.path(), r)) {
      report(s, "(A)", " No command file is open; there is nothing to review.");
      return 0;
    }
    r.entry = r.position = std::min(s.files.command.pos(), r.linesRead);
    name = c.inputName.str();
    // Blank lines after the command file, so that its last lines can be
    // scrolled to the top.
    r.blankAfter = scr.last;
  }
  // The classic store lived in the work arrays of slots 2 and 1.
  releaseSlot(s.lib, 1);
  releaseSlot(s.lib, 2);
  setUpMenu(scr, r.variant, name);
  try {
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
