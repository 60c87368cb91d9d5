#include "tools/error_menu.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "matrix/directory_commands.h"
#include "tools/dos_operations.h"
#include "tools/help_file.h"
#include "tools/help_viewer.h"
#include "tools/review.h"

namespace velor {

namespace {
// Removes the matrices the failed command created.  The classic rule deletes
// every matrix stamped with the current file line; a keyboard command would
// then also remove what the last file line made, so the creating command's
// serial number decides instead.
void rollBack(Session& s) {
  Library& lib = s.lib;
  bool namedOperand = false;
  for (int k = 1; k <= 4; ++k)
    if (lib.found[k] >= 0) namedOperand = true;
  if (!namedOperand) return;
  for (int i = lib.matCount; i >= 1; --i)
    if (lib.dir[i].createdBy == s.ctl.commandSerial) deleteMatrix(s, i);
}

void listCodesWithoutHelp(Session& s) {
  std::vector<fmt::Arg> args;
  for (int k = 1; k <= s.ctl.nErrors; ++k) args.emplace_back(static_cast<int>(s.ctl.errCodes[k]));
  for (const auto& rec :
       fmt::formatRecords("(' No VELOR.HLP file. Error_Code =',6I5/(32X,6I5))", args)) {
    printf77(s, "(1X,A)", rec);
    showText(s, rec);
  }
}

constexpr int kListLines = help::kMaxMessageLines;  // 16
constexpr int kBoxWidth = 54;
constexpr int kBoxColumn = 27, kBoxColumnBesideHelp = 4;

// The message list of the error menu: the last messages that fit in 16
// lines, each line with a flag for the separator row that follows the last
// line of a message.  The lines are the help file's, 50 characters each.
struct MessageList {
  using Text = std::array<char, help::kMessageLineLen>;
  std::array<Text, kListLines> lines{};
  std::array<bool, kListLines> endsMessage{};
  size_t count = 0;
  // Topics related to the queued errors (five at most for each).
  std::array<int, kMaxQueuedErrors * help::kRelatedPerMessage> related{};
  size_t relatedCount = 0;
  int drawnRows = 0;         // the last row the box took when it was last drawn
  int drawnTop = 1;          // and its first row
  int drawnColumn = 0;       // and its left edge

  std::string_view line(size_t i) const { return std::string_view(lines[i].data(), lines[i].size()); }
  void add(std::span<const std::string> text) {
    // A message that would pass the last line starts the list again.
    if (count + text.size() > static_cast<size_t>(kListLines)) count = 0;
    for (size_t i = 0; i < text.size() && count < static_cast<size_t>(kListLines); ++i) {
      Text& t = lines[count];
      t.fill(' ');
      std::copy_n(text[i].data(), std::min(text[i].size(), t.size()), t.data());
      endsMessage[count++] = i + 1 == text.size();
    }
    if (count > 0) endsMessage[count - 1] = true;
  }
};

// The three edges of the box: top (with its title), separator, bottom.
struct BoxEdges {
  std::string top, separator, bottom;
  BoxEdges() {
    auto edge = [](char left, char right) {
      std::string e(kBoxWidth, gfx::kHorizontal);
      e.front() = left;
      e.back() = right;
      return e;
    };
    top = edge(gfx::kTopLeft, gfx::kTopRight);
    top.replace(16, 22, " << Error Messages >> ");
    separator = edge(gfx::kTeeLeft, gfx::kTeeRight);
    bottom = edge(gfx::kBottomLeft, gfx::kBottomRight);
  }
};
const BoxEdges& boxEdges() {
  static const BoxEdges edges;
  return edges;
}

// Draws the message box in a window from the row below the menu bar to the
// last row, its left edge at `column`.
// Shows the command window again in rows 1 .. `to` of the current window,
// whose left edge is at `column` (window row r is command-window row r).
void restoreUnderBox(Screen& scr, int column, int from, int to) {
  for (int r = from; r <= to && r <= scr.last; ++r) {
    scr.con.setPosition(r, 1);
    scr.con.write(std::as_const(scr.buffer)[r].all().substr(static_cast<size_t>(column - 1), kBoxWidth));
  }
}

// The first line of the list to show so that the box fits `height` rows:
// the oldest messages give way when the lines, their separators and the two
// edges would pass the last row.
// Rows the box takes showing the list from line `from` on: the lines,
// their separators and the two edges.
int boxRows(const MessageList& list, size_t from) {
  int n = 2;
  for (size_t i = from; i < list.count; ++i) n += list.endsMessage[i] && i + 1 < list.count ? 2 : 1;
  return n;
}

size_t firstFitting(const MessageList& list, int height) {
  auto rowsFrom = [&list](size_t from) { return boxRows(list, from); };
  size_t from = 0;
  while (from < list.count && rowsFrom(from) > height) {
    while (from < list.count && !list.endsMessage[from]) ++from;
    ++from;
  }
  return std::min(from, list.count);
}

// The command-window rows of the failed line and what it showed after it:
// from the row the line was read on (the prompt's, or the file line's) to
// the current row.  {0, 0} when the window shows nothing yet.
std::pair<int, int> failedRows(const Session& s) {
  const Screen& scr = s.screen;
  const int to = std::clamp(scr.currentRow, 0, scr.last);
  if (to < 1) return {0, 0};
  const std::string_view word = s.ctl.cmdLine.cols(1, 10);
  const std::string_view first = trimRight(word.substr(0, word.find(' ')));
  for (int r = to; r >= std::max(1, to - 6); --r) {
    const std::string_view row = scr.buffer[r].all();
    if (row.substr(0, 3) == "<> " || (!first.empty() && row.substr(0, first.size()) == first)) return {r, to};
  }
  return {to, to};
}

// The rows (window rows from, to) the box is drawn in: at the top as long
// as it fits above the failed line, else below the line when it fits
// there, else in the larger of the two.
std::pair<int, int> boxPlace(const Session& s, const MessageList& list) {
  const int last = s.screen.last;
  const auto [lineFrom, lineTo] = failedRows(s);
  if (lineFrom < 1) return {1, last};
  const int need = boxRows(list, 0);
  const int above = lineFrom - 1, below = last - lineTo;
  if (need <= above) return {1, above};
  if (need <= below) return {lineTo + 1, last};
  if (above >= below && above >= 3) return {1, above};
  if (below >= 3) return {lineTo + 1, last};
  return {1, last};  // no room either side: the box as it always was
}

void drawMessageBox(Session& s, MessageList& list, int column) {
  Screen& scr = s.screen;
  Console& con = scr.con;
  if (list.drawnRows > 0 && list.drawnColumn != column) {
    // The box moves (beside the help viewer and back): clear its old place.
    con.setWindow(2, list.drawnColumn, scr.rows, std::min(kScreenCols, list.drawnColumn + kBoxWidth - 1));
    con.setBackground(scr.windowBackground);
    con.setTextColor(scr.normalColor);
    restoreUnderBox(scr, list.drawnColumn, 1, list.drawnRows);
    list.drawnRows = 0;
  }
  con.setWindow(2, column, scr.rows, std::min(kScreenCols, column + kBoxWidth - 1));
  con.setBackground(scr.windowBackground);
  con.setTextColor(scr.normalColor);
  const BoxEdges& edges = boxEdges();
  // The failed line stays in view: the box goes where it does not cover it.
  const auto [top, bottom] = boxPlace(s, list);
  if (list.drawnRows > 0 && list.drawnTop < top) restoreUnderBox(scr, column, list.drawnTop, top - 1);
  int row = top;
  con.setPosition(row++, 1);
  con.write(edges.top);
  // A message line between the sides, one blank on either side.
  std::array<char, kBoxWidth> text;
  static_assert(help::kMessageLineLen + 4 == kBoxWidth);
  text.front() = gfx::kVertical;
  text[1] = ' ';
  text[kBoxWidth - 2] = ' ';
  text.back() = gfx::kVertical;
  for (size_t i = firstFitting(list, bottom - top + 1); i < list.count; ++i) {
    std::copy_n(list.lines[i].data(), help::kMessageLineLen, text.data() + 2);
    con.setPosition(row++, 1);
    con.write(std::string_view(text.data(), text.size()));
    if (list.endsMessage[i]) {
      con.setPosition(row++, 1);
      con.write(edges.separator);
    }
  }
  // The bottom edge replaces the last separator, closing the box.
  if (list.count > 0) --row;
  con.setPosition(row, 1);
  con.write(edges.bottom);
  // A list that started again is shorter than the box drawn before it: the
  // rows below show the command window (window row r is its row r) again.
  restoreUnderBox(scr, column, row + 1, list.drawnRows);
  list.drawnRows = row;
  list.drawnTop = top;
  list.drawnColumn = column;
  con.flush();
}

// Prints the lines of one queued code and adds them to the list: its
// message, or the bare code when the help file has none for it.
void addMessage(Session& s, const help::HelpFile& file, int code, MessageList& list) {
  std::string bare;
  std::span<const std::string> text;
  if (const help::Message* m = file.messageFor(code)) {
    for (int t : m->related)
      if (t > 0 && list.relatedCount < list.related.size()) list.related[list.relatedCount++] = t;
    text = m->lines;
  } else {
    bare = fmt::format("(' Error_Code =',I5,' - no message in the help file')", code);
    bare.resize(help::kMessageLineLen, ' ');
    text = std::span<const std::string>(&bare, 1);
  }
  for (const auto& line : text) printf77(s, "(5X,A50)", line);
  list.add(text);
}

// Whether a key typed at the menu is the first of a command line rather
// than a menu choice: a printable key that chooses nothing, or any key with
// more typed behind it (typed ahead while the command ran, or pasted).  A
// script's keys are taken as they come: its lines say what they are.
bool startsALine(Console& con, Key key, char upper) {
  if (con.headless()) return false;
  const auto ch = static_cast<unsigned char>(key.ch);
  if (ch < 32 || ch >= 127) return false;
  static constexpr std::string_view kMenuKeys = "ECDIOHQ";
  if (kMenuKeys.find(upper) == std::string_view::npos) return true;
  return con.typedAhead();
}

void errorMenuWithHelp(Session& s, const help::HelpFile& file) {
  Screen& scr = s.screen;
  scr.showMenuBar(menu::kError);
  scr.con.bell();
  // The message list of the classic design lives in operand slot 4's storage.
  releaseSlot(s.lib, 4);
  MessageList list;
  printf77(s, "(5X,A)", "----------------------------- << Error Messages >>");
  for (int k = 1; k <= s.ctl.nErrors; ++k) addMessage(s, file, s.ctl.errCodes[k], list);
  // Nothing waits between the messages, so the box is drawn once, with the
  // list as the last message leaves it.
  drawMessageBox(s, list, kBoxColumn);
  // After a resize the box is drawn anew where it stands.
  // (One reference captured: the redraw then fits in the function object.)
  struct Box {
    Session& s;
    MessageList& list;
    int column;
  } box{s, list, kBoxColumn};
  int& column = box.column;
  Screen::RedrawScope redraw(scr, [&box] {
    box.list.drawnRows = 0;
    if (box.column > 0) drawMessageBox(box.s, box.list, box.column);
  });
  for (;;) {
    column = kBoxColumn;
    scr.showMenuBar(menu::kError);
    // A script that goes on with its next command, not with a menu key,
    // leaves the menu as Q does, and the command runs at the prompt (its
    // first letter would otherwise choose: "delete A" opening the DOS
    // operations).
    Key key = scr.waitKeyOr(Key{scan::forChar('Q'), 'Q'});
    char c = key.ch >= 'a' && key.ch <= 'z' ? static_cast<char>(key.ch - 'a' + 'A') : key.ch;
    if (key.scan == scan::kEsc) return;
    if (startsALine(scr.con, key, c)) {
      // A person typing the next command: the menu closes and the key
      // begins the line at the prompt.
      scr.con.unreadKey(key);
      return;
    }
    switch (c) {
      case 'E':
        drawMessageBox(s, list, kBoxColumn);
        break;
      case 'H':
        column = kBoxColumnBesideHelp;
        drawMessageBox(s, list, kBoxColumnBesideHelp);
        // The list opens on the first topic related to the errors.
        helpViewerAt(s, list.relatedCount > 0 ? list.related[0] : 0, 0,
                     std::span<const int>(list.related.data(), list.relatedCount), [&s, &list] {
          s.screen.redrawWindow();
          drawMessageBox(s, list, kBoxColumnBesideHelp);
        });
        scr.redrawWindow();
        drawMessageBox(s, list, kBoxColumn);
        break;
      case 'C':
        column = 0;  // the listing scrolls in the window, without the box
        censusListing(s);
        break;
      case 'D':
        column = 0;
        dosOperations(s);
        break;
      case 'I':
        reviewViewer(s, kReviewInput);
        break;
      case 'O':
        reviewViewer(s, kReviewOutput);
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

void closeMenu(Session& s) {
  ControlRecord& c = s.ctl;
  c.inputUnit = kKeyboard;
  s.screen.showMenuBar(menu::kTitle);
  s.screen.redrawWindow();
  c.nErrors = 0;
  c.anyError = true;
}
}  // namespace

int errorMenu(Session& s) {
  ControlRecord& c = s.ctl;
  // Autopause thresholds count input lines (see the input modes), so the
  // postponement after the menu counts from the line counter too.
  if (c.autopauseArmed) c.autopauseThreshold = c.autopauseCounter + s.screen.half;
  rollBack(s);
  std::optional<help::HelpFile> file;
  if (c.helpPresent && s.files.help) file = help::HelpFile::read(s.files.help);
  if (!file || !file->hasHeader()) {
    listCodesWithoutHelp(s);
  } else {
    try {
      errorMenuWithHelp(s, *file);
    } catch (const EndOfInput&) {
      // The keyboard ran dry inside the menu: leave it in order, then let
      // the main loop stop the run.
      closeMenu(s);
      throw;
    }
  }
  closeMenu(s);
  return 1;
}

}  // namespace velor
