// print and read: the matrix print layouts and the entry of values from data
// lines of the command file or from the keyboard.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/reader.h"
#include "core/session.h"
#include "core/value_tokens.h"
#include "core/warnings.h"
#include "matrix/command_support.h"
#include "matrix/number_format.h"

namespace velor {

namespace {

constexpr int kFixedColumns = 8, kExponentColumns = 5;

// Prints rows i1..i2 of columns j1..j2 of slot 1 in column blocks.
void printWindow(Session& s, int i1, int j1, int i2, int j2, bool exponent, int decimals) {
  Library& lib = s.lib;
  const int perBlock = exponent ? kExponentColumns : kFixedColumns;
  const std::string header = exponent ? "(6X,5I14)" : "(5X,8I9)";
  const std::string rowLayout =
      exponent ? std::string("(1X,I3,2X,5E14.7)")
               : "(1X,I3,1X,8F9." + std::to_string(decimals) + ")";
  std::vector<fmt::Arg> args;
  for (int jb = j1; jb <= j2; jb += perBlock) {
    const int je = std::min(j2, jb + perBlock - 1);
    args.clear();
    for (int j = jb; j <= je; ++j) args.emplace_back(j);
    printFormatted(s, header, args);
    for (int i = i1; i <= i2; ++i) {
      args.clear();
      args.emplace_back(i);
      for (int j = jb; j <= je; ++j) args.emplace_back(lib.at(1, i, j));
      printFormatted(s, rowLayout, args);
    }
  }
}

}  // namespace

int cmdPrint(Session& s) {
  Library& lib = s.lib;
  const ControlRecord& c = s.ctl;
  if (!operandExists(lib, 1)) return raiseError(s, err::kPrintMatrixMissing);
  const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;

  // Bounds the line leaves out default to the whole matrix.
  int i1 = 1, j1 = 1, i2 = rows, j2 = cols;
  if (c.nInts >= 1) i1 = std::max<int>(c.argInts[1], 1);
  if (c.nInts >= 2) j1 = std::max<int>(c.argInts[2], 1);
  i2 = std::min(std::max(c.nInts >= 3 ? static_cast<int>(c.argInts[3]) : rows, i1), rows);
  j2 = std::min(std::max(c.nInts >= 4 ? static_cast<int>(c.argInts[4]) : cols, j1), cols);
  if (i1 > i2 || j1 > j2) return 0;  // the window lies outside the matrix

  bool exponent = optionChar(s.ctl) == 'E';
  int decimals = 0;
  if (!exponent) {
    // One layout for the whole matrix, so that windows of it line up.
    NumberFormat f = chooseNumberFormat(
        std::span<const float>(lib.work[1].data(), slotValueCount(lib, 1)), 9);
    exponent = !f.fixed();
    decimals = f.decimals;
  }
  printWindow(s, i1, j1, i2, j2, exponent, decimals);
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// The state of one read command: entry counts per element and the layout.
class MatrixEntry {
 public:
  MatrixEntry(Session& s, bool columnWise) : s_(s), columnWise_(columnWise) {
    rows_ = s.lib.slot[1].rows;
    cols_ = s.lib.slot[1].cols;
  }

  // Places the n real arguments of the tokenized line from (i, j) on, along
  // the row (or the column).  False, with nothing placed, when they do not fit.
  bool place(int i, int j, bool columnWise) {
    const int n = s_.ctl.nReals;
    if (i < 1 || j < 1 || i > rows_ || j > cols_) return false;
    if (columnWise ? i + n - 1 > rows_ : j + n - 1 > cols_) return false;
    for (int k = 0; k < n; ++k) {
      const int r = columnWise ? i + k : i, col = columnWise ? j : j + k;
      s_.lib.at(1, r, col) = s_.ctl.argReals[k + 1];
      ++count(r, col);
    }
    return true;
  }
  bool placeLine(bool columnWise) {
    const ControlRecord& c = s_.ctl;
    const int i = c.nInts >= 1 ? c.argInts[1] : 0, j = c.nInts >= 2 ? c.argInts[2] : 0;
    return place(i, j, columnWise);
  }
  uint16_t& count(int r, int col) { return counts_[(col - 1) * kMaxDim + (r - 1)]; }

  void fromCommandFile();
  void fromKeyboardByPosition();
  void fromKeyboardByElement();
  void report();

 private:
  void showTop(std::string_view text);
  // A data line read from the command file that cannot mean what it says:
  // refused with its message and code, nothing placed.
  bool refuseDataLine();
  void outsideMessage();
  bool handBack(const std::string& line);
  std::string readAt(std::string_view prompt, int maxLen);

  Session& s_;
  bool columnWise_;
  int rows_ = 0, cols_ = 0;
  std::array<uint16_t, kMaxDim * kMaxDim> counts_{};
};

// While a data line is worked on, the codes it raises belong to it.
struct DataLineScope {
  explicit DataLineScope(ControlRecord& c) : c_(c) { c_.dataLine = c_.fileLines; }
  ~DataLineScope() { c_.dataLine = 0; }
  ControlRecord& c_;
};

bool hasDataCharacter(std::string_view line) {
  return line.find_first_of("1234567890+-.Ee") != std::string_view::npos;
}

void MatrixEntry::fromCommandFile() {
  ControlRecord& c = s_.ctl;
  for (;;) {
    const int errorsBefore = c.nErrors;
    const int result = tokenize(s_, 1);
    if (result == 1 && c.nErrors == errorsBefore) echoDataLine(s_);  // the terminator line
    if (result != 0) return;  // terminator, end of file or a read error
    // A line whose first word is a command word, a statement, or a line
    // that carries a name is the next command: give it back to the reader.
    // Any other first word is skipped as a data line's first word always is
    // ("row 1 1 1.0 2.0" is data), while a bare "stop" or "population" is
    // not taken for an empty data line.
    const std::string_view text = c.argLine.cols(1, 80);
    const bool statement = text[0] == ' ' && text.find('=') != std::string_view::npos;
    // A word in column 1 with nothing after it holds no values: it is a
    // command gone wrong ("C=A*B" without its leading blank, a misspelt
    // word), which the reader then reports, not an empty data line to pass
    // over in silence.
    const bool loneWord = text[0] != ' ' && c.nTokens == 0;
    if (c.nNames > 0 || statement || loneWord || commandWordOfLine(text) > 0) {
      // Codes its tokens raised as a data line (a "+" of a statement, say)
      // are not this command's: the line is read again in its own right.
      c.nErrors = errorsBefore;
      pushBackDataLine(s_);
      return;
    }
    echoDataLine(s_);
    // What this line raises is told at the line itself.
    for (int k = errorsBefore + 1; k <= c.nErrors; ++k) c.errLines[k] = c.fileLines;
    DataLineScope scope(c);
    // A line without tokens has already been reported by the tokenizer.
    if (c.nTokens == 0 || refuseDataLine()) continue;
    if (!placeLine(columnWise_)) raiseError(s_, err::kDataLineOutside);
  }
}

bool MatrixEntry::refuseDataLine() {
  ControlRecord& c = s_.ctl;
  const int line = c.fileLines;
  // The first word of a data line is skipped, whatever it is: a line that
  // starts with its row number would lose it and shift everything left.
  const std::string_view text = c.argLine.cols(1, 80);
  if (text[0] != ' ') {
    const std::string_view first = text.substr(0, text.find(' '));
    if (first.find_first_not_of("1234567890+-.Ee") == std::string_view::npos) {
      const std::string message = "data lines begin with a blank: " + std::string(first) +
                                  " at the start of the line would be skipped";
      velor::report(s_, "(1X,'ERROR: ',A)", message);
      tellStderrAtLine(s_, line, "error: " + message);
      raiseError(s_, err::kDataLineUnindented);
      return true;
    }
  }
  // Row and column are the first two integers; any integer after them is a
  // value without its decimal point, which would place nothing.
  const int queued = c.nErrors;
  for (int k = 3; k <= c.nInts; ++k)
    if (c.intTok[k] >= 0) refuseValueWithoutPoint(s_, integerArgText(s_, k), line);  // a bit pattern is no slip
  if (c.nErrors == queued) return false;
  c.nErrors = queued + 1;  // the code once for the line
  return true;
}

void MatrixEntry::showTop(std::string_view text) {
  s_.screen.showMessageBar(text);
  s_.screen.con.transcript(text);
}

void MatrixEntry::outsideMessage() { s_.screen.pause(" Data outside Matrix Dimensions."); }

// A typed line that is a command (its first word a command word, or a
// statement) ends the entry: it goes to the prompt instead of being taken
// for values, or for an empty line that keeps one.
bool MatrixEntry::handBack(const std::string& line) {
  const std::string_view text = line;
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const bool statement = text.find('=') != std::string_view::npos;
  if (!statement && commandWordOfLine(text.substr(first)) <= 0) return false;
  s_.screen.con.unreadLine(line);
  return true;
}

// Reads the values of one position: on a person's screen at a prompt of
// its own on the command row (the position, then the values typed after
// it), the row giving way to the echo of the values afterwards.
std::string MatrixEntry::readAt(std::string_view prompt, int maxLen) {
  Screen& scr = s_.screen;
  if (scr.con.headless()) return scr.readLine(maxLen);
  scr.advanceRow();
  scr.setCommandWindow();
  scr.buffer[scr.currentRow].set(prompt);
  scr.showRow(scr.currentRow);
  scr.con.setPosition(scr.currentRow, static_cast<int>(prompt.size()) + 1);
  std::string line;
  struct Row {
    Screen& scr;
    ~Row() {
      scr.buffer[scr.currentRow].clear();
      scr.setCommandWindow();
      scr.showRow(scr.currentRow);
      --scr.currentRow;
    }
  } row{scr};
  return scr.readLine(maxLen);
}

void MatrixEntry::fromKeyboardByPosition() {
  ControlRecord& c = s_.ctl;
  int r = 1, col = 1;
  while (r <= rows_) {
    const std::string position = fmt::format("(I3,I4,3X)", r, col);
    showTop(position);
    const std::string line = readAt(" " + position, kScreenCols - 11);
    if (handBack(line)) return;
    if (!hasDataCharacter(line)) {
      ++count(r, col);  // the element keeps its value
      showText(s_, " " + position);
      ++col;
    } else {
      // The position text supplies row and column; a blank before it keeps
      // rows of three digits from being skipped as the line's first word.
      c.argLine.set(" " + position + line);
      echoDataLine(s_);
      tokenize(s_, 0);
      if (placeLine(false))
        col += c.nReals;
      else
        outsideMessage();
    }
    if (col > cols_) {
      ++r;
      col = 1;
    }
  }
}

void MatrixEntry::fromKeyboardByElement() {
  ControlRecord& c = s_.ctl;
  for (;;) {
    showTop("Enter i j  Data: ");
    const std::string line = readAt(" Enter i j  Data: ", kScreenCols - 18);
    if (handBack(line)) return;
    if (line.find_first_of("*Ee") != std::string::npos) return;
    if (!hasDataCharacter(line)) continue;
    c.argLine.set("  " + line);
    echoDataLine(s_);
    tokenize(s_, 0);
    if (!placeLine(false)) outsideMessage();
  }
}

void MatrixEntry::report() {
  bool headerDone = false, multiple = false;
  std::vector<fmt::Arg> args;
  for (int i = 1; i <= rows_; ++i) {
    std::vector<int> repeated;
    for (int j = 1; j <= cols_; ++j)
      if (count(i, j) > 1) repeated.push_back(j);
    if (repeated.empty()) continue;
    multiple = true;
    if (!headerDone) {
      printText(s_, "");
      printText(s_, " Row| ...Column_locations_of_multiply-defined_data...");
      headerDone = true;
    }
    for (size_t k = 0; k < repeated.size(); k += 20) {
      args.clear();
      if (k == 0) args.emplace_back(i);
      for (size_t m = k; m < std::min(repeated.size(), k + 20); ++m) args.emplace_back(repeated[m]);
      printFormatted(s_, k == 0 ? "(1X,I3,1X,20I3)" : "(5X,20I3)", args);
    }
  }
  int missing = 0;
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= cols_; ++j)
      if (count(i, j) == 0) ++missing;
  if (missing > 0) {
    printf77(s_, "(1X,'WARNING: No data entered in',I5,'  elements out of',I5,'  elements.')",
             missing, rows_ * cols_);
    raiseError(s_, err::kElementsWithoutValue);
  }
  if (multiple) raiseError(s_, err::kElementsWithTwoValues);
}

}  // namespace

int cmdRead(Session& s) {
  Library& lib = s.lib;
  ControlRecord& c = s.ctl;
  // A new name needs a size: taking the size of whatever was created last
  // would give a matrix of an arbitrary shape.
  if (!operandExists(lib, 1)) return raiseError(s, err::kReadWithoutSize);

  // A size given for a matrix that is there already does not change it:
  // the values go into the matrix as it is, and the user is told so.
  const int m = lib.slot[1].mat;
  if (c.nInts >= 2 && m > 0 && lib.dir[m].createdBy != c.commandSerial &&
      (c.argInts[1] != lib.slot[1].rows || c.argInts[2] != lib.slot[1].cols)) {
    reportWarning(s, fmt::format("(A,' is ',I0,' x ',I0,' already: read keeps that size, not (',I0,',',I0,').')",
                                 lib.argName[1].trimmed(), static_cast<int>(lib.slot[1].rows),
                                 static_cast<int>(lib.slot[1].cols), static_cast<int>(c.argInts[1]),
                                 static_cast<int>(c.argInts[2])));
  }
  const ErrorMark before = errorMark(s);
  const char option = optionChar(c);
  const bool byElement = option == 'S';
  MatrixEntry entry(s, option == 'C');

  bool inputEnded = false;
  try {
    if (c.inputUnit == kCommandUnit)
      entry.fromCommandFile();
    else if (byElement)
      entry.fromKeyboardByElement();
    else
      entry.fromKeyboardByPosition();
  } catch (const EndOfInput&) {
    // Keep what was entered; the stop sequence follows.
    inputEnded = true;
  }
  if (c.inputUnit != kCommandUnit) {
    s.screen.showMenuBar(menu::kTitle);
    s.screen.setCommandWindow();
  }
  if (!byElement && !inputEnded) entry.report();

  slotEntry(lib, 1).lineStamp = currentLineStamp(s);
  const bool entryErrors = errorQueued(s, before);
  // The values entered are kept even when the entry reported a fault, so
  // the error menu must not take the matrix away as a failed creation.
  if (entryErrors) slotEntry(lib, 1).createdBy = 0;
  if (storeOperand(s, 1) != 0) return 1;
  if (inputEnded) throw EndOfInput{};
  return entryErrors ? 1 : 0;
}

}  // namespace velor
