#include "core/reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/command_table.h"
#include "core/input_modes.h"
#include "core/session.h"
#include "core/warnings.h"
#include "core/statement.h"

namespace velor {

namespace {

constexpr std::string_view kIntegerChars = "1234567890+-";
constexpr std::string_view kRealChars = "1234567890+-.Ee";

// Last non-blank column of a line (0 for a blank one), eight columns at a
// time from the end: most lines are far shorter than their 80 columns.
template <int N>
int lastNonBlankOf(const Line<N>& l, int upTo = N) {
  const char* col1 = &l.c[1];
  int n = std::min(upTo, N);
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, col1 + n - 8, 8);
    if (w != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && col1[n - 1] == ' ') --n;
  return n;
}

// First column in from..to (1-based) holding ch; 0 when none.
template <int N>
int findColumn(const Line<N>& l, char ch, int from, int to) {
  if (to < from) return 0;
  const void* p = std::memchr(&l.c[from], ch, static_cast<size_t>(to - from + 1));
  return p ? static_cast<int>(static_cast<const char*>(p) - l.c.data()) : 0;
}

// What the tokenizer needs to know of each character, in one look-up: a
// token ends before a blank, "(", ",", "|" or ")".
enum : uint8_t { kIntegerChar = 1, kRealChar = 2, kSeparator = 4 };
constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> t{};
  for (char ch : kIntegerChars) t[static_cast<unsigned char>(ch)] |= kIntegerChar;
  for (char ch : kRealChars) t[static_cast<unsigned char>(ch)] |= kRealChar;
  for (char ch : std::string_view(" (,|)")) t[static_cast<unsigned char>(ch)] |= kSeparator;
  return t;
}();
uint8_t charClass(char ch) { return kCharClass[static_cast<unsigned char>(ch)]; }

// Writes an input line to the print file: one blank, then the text.
void logInputLine(Session& s, std::string_view text) { s.files.print.echo(text); }

// A warning like every other: counted for the exit status and told on
// standard error with the place of the line that was cut (a data line of a
// read is told at its own number, not at the read's).
void warnOverlong(Session& s) {
  const int commandLine = s.ctl.commandStartLine;
  s.ctl.commandStartLine = s.ctl.fileLines;
  reportWarning(s, "input line longer than 80 columns; columns 81 on are ignored.");
  s.ctl.commandStartLine = commandLine;
}

// Writes an integer right-justified into n columns (asterisks when it does
// not fit), as the format engine does for In.
void overwriteNumber(char* at, int n, int value) {
  std::string field = fmt::format(n == 4 ? "(I4)" : "(I5)", value);
  std::memcpy(at, field.data(), std::min<size_t>(n, field.size()));
}

// Reads one keyboard line into a Line<80>; throws EndOfInput when input ended.
std::string keyboardLine(Session& s) { return s.screen.readLine(80); }

// Reads the next line of the input unit into argLine for tokenize.
// 0 = read, 1 = end of input, 2 = read error.
int readInputLine(Session& s, bool logIt) {
  ControlRecord& c = s.ctl;
  c.argLine.clear();
  if (c.inputUnit == kCommandUnit) {
    Line<80> l;
    bool overlong = false;
    auto r = s.files.command.next(l, &overlong);
    if (r == CommandFile::Read::End) return 1;
    if (r == CommandFile::Read::Error) return 2;
    std::memcpy(&c.argLine(1), &l(1), 80);
    if (logIt) {
      logInputLine(s, l.all());
      showText(s, l.cols(1, 79));
    }
    if (overlong) warnOverlong(s);
  } else {
    // A line typed for the one before it (a continuation) gets a row and a
    // prompt of its own, as every typed line: the line it continues stays in
    // view, and the prompt says that the keyboard is waiting.
    Screen& scr = s.screen;
    scr.advanceRow();
    scr.setCommandWindow();
    scr.con.setPosition(scr.currentRow, 1);
    scr.con.write(kKeyboardPrompt);
    scr.buffer[scr.currentRow].set("<>");
    scr.con.setPosition(scr.currentRow, 4);
    std::string text = keyboardLine(s);
    scr.buffer[scr.currentRow].set(std::string_view(text).substr(0, 80));
    ++c.keyboardLines;
    for (int col = 1; col <= 80 && col <= static_cast<int>(text.size()); ++col) c.argLine(col) = text[col - 1];
    if (logIt) logInputLine(s, text);
  }
  return 0;
}

// Bracket groups: "[" .. "]" are blanked, the text between gets the FE symbols.
void expandBrackets(Session& s) {
  ControlRecord& c = s.ctl;
  for (;;) {
    const int open = findColumn(c.cmdLine, '[', 1, c.lineLen);
    if (!open) break;
    const int close = findColumn(c.cmdLine, ']', 1, c.lineLen);
    c.cmdLine(open) = ' ';
    if (close) {
      c.cmdLine(close) = ' ';
      if (close > open) substituteFeSymbols(s, &c.cmdLine(open), close - open);
    }
  }
}

// Comments and brackets of a line just read.
void finishLine(Session& s) {
  ControlRecord& c = s.ctl;
  if (const int col = findColumn(c.cmdLine, '!', 1, c.lineLen)) {
    for (int k = col; k <= c.lineLen; ++k) c.cmdLine(k) = ' ';
    c.lineLen = lastNonBlankOf(c.cmdLine);
  }
  expandBrackets(s);
}

void clearArguments(ControlRecord& c) {
  for (int k = 1; k <= c.nInts; ++k) c.argInts[k] = 0;
  c.intTok.fill(0);
  for (int k = 1; k <= c.nReals; ++k) c.argReals[k] = 0.0f;
  c.realTok.fill(0);
  for (int k = 1; k <= c.nNames; ++k) c.argNames[k].clear();
  c.nameTok.fill(0);
  for (int t = 1; t <= c.nTokens + 1 && t < static_cast<int>(c.tokCol.size()); ++t) c.tokCol[t] = 0;
  c.nInts = c.nReals = c.nNames = c.nFiles = c.nTokens = 0;
}

}  // namespace

void substituteFeSymbols(Session& s, char* text, int n) {
  if (n < 1) return;
  lowerCase(text, n);
  std::string_view view(text, n);
  int mfem = s.fe.mfem(), nfem = s.fe.nfem();
  for (size_t p = view.find("mfem"); p != std::string_view::npos; p = view.find("mfem", p + 4))
    overwriteNumber(text + p, 4, mfem);
  s.fe.mnfem = mfem - nfem;
  for (size_t p = view.find("mnfem"); p != std::string_view::npos; p = view.find("mnfem", p + 5))
    overwriteNumber(text + p, 5, mfem - nfem);
  for (size_t p = view.find("nfem"); p != std::string_view::npos; p = view.find("nfem", p + 1)) {
    if (p + 4 < view.size() && text[p + 4] == '1')
      overwriteNumber(text + p, 5, nfem + 1);
    else
      overwriteNumber(text + p, 4, nfem);
  }
}

namespace {
int getLine(Session& s, bool& inputEnded);
}

int getLine(Session& s) {
  bool inputEnded = false;
  return getLine(s, inputEnded);
}

namespace {

// As getLine; inputEnded tells that the line is the one made up for the end
// of the input ("interactive" at the end of the command file, "stop" at the
// end of the keyboard input).
int getLine(Session& s, bool& inputEnded) {
  ControlRecord& c = s.ctl;
  inputEnded = false;
  Screen& scr = s.screen;
  if (c.autopauseArmed) autopauseCheck(s);
  scr.advanceRow();
  if (c.inputUnit == kKeyboard) {
    for (;;) {
      // Before the prompt is drawn, so that a failed write-back is told in
      // the window above it, not over it.
      writeBackLibrary(s);
      scr.setCommandWindow();
      for (int k = scr.currentRow; k <= scr.last; ++k) {
        scr.buffer[k].clear();
        scr.showRow(k);
      }
      scr.con.setPosition(scr.currentRow, 1);
      scr.con.write(kKeyboardPrompt);
      // The prompt is part of the window while the line is typed, so that
      // a redraw (a resize) shows it.
      scr.buffer[scr.currentRow].set("<>");
      scr.con.setPosition(scr.currentRow, 4);
      scr.aboutToWait();
      // PgUp on the empty line shows the newest output.
      scr.con.pageUpLine = "reviewoutput";
      std::optional<std::string> typed = scr.con.readLine(80);
      scr.con.pageUpLine.clear();
      // The end of the keyboard input means the user is done: stop.
      std::string text = typed ? *typed : std::string("stop");
      inputEnded = !typed;
      ++c.keyboardLines;
      c.cmdLine.set(text);
      scr.buffer[scr.currentRow] = c.cmdLine;
      c.lineLen = lastNonBlankOf(c.cmdLine);
      if (c.lineLen == 0) continue;
      scr.con.transcript(std::string("<> ") + std::string(c.cmdLine.cols(1, c.lineLen)));
      logInputLine(s, c.cmdLine.cols(1, c.lineLen));
      break;
    }
  } else {
    for (;;) {
      bool overlong = false;
      auto r = s.files.command.next(c.cmdLine, &overlong);
      if (r != CommandFile::Read::Ok) {
        // End of the command file (a read error ends it the same way).
        c.cmdLine.set("End-of-File encountered on Input File.");
        c.lineLen = lastNonBlankOf(c.cmdLine);
        logInputLine(s, c.cmdLine.cols(1, c.lineLen));
        scr.putRow(scr.currentRow, c.cmdLine.cols(1, 79));
        c.cmdLine.set("interactive");
        c.lineLen = lastNonBlankOf(c.cmdLine);
        expandBrackets(s);
        ++c.commandSerial;
        inputEnded = true;
        return 0;
      }
      ++c.fileLines;
      if (c.stepByStep) {
        int m = stepByStepMenu(s);
        if (m == 1) return 1;
        if (m == 2) continue;
      }
      scr.putRow(scr.currentRow, c.cmdLine.cols(1, 79));
      c.lineLen = lastNonBlankOf(c.cmdLine);
      logInputLine(s, c.cmdLine.cols(1, c.lineLen));
      if (overlong) {
        warnOverlong(s);
        scr.advanceRow();
      }
      if (c.lineLen == 0) continue;
      break;
    }
  }
  ++c.commandSerial;
  finishLine(s);
  return 0;
}

}  // namespace

namespace {

// What one token is, from one look at its characters.
enum class TokenKind { Integer, Bits, Real, Name, File };

TokenKind kindOf(std::string_view tok, bool backslash, bool point, bool allInteger, bool allReal) {
  if (backslash) return TokenKind::File;
  if (point) return allReal ? TokenKind::Real : TokenKind::File;
  if (allInteger) return TokenKind::Integer;
  if (!(charClass(tok[0]) & kIntegerChar)) return TokenKind::Name;
  if (tok.substr(0, 2) == "2#") return TokenKind::Bits;
  return TokenKind::Name;
}

// Stores token number tokIndex in the argument fields of its kind.  A bad
// number is queued and passed over; 2 when the command must stop (too many
// names or file names), else 0.
int storeToken(Session& s, TokenKind kind, std::string_view tok, int tokIndex) {
  ControlRecord& c = s.ctl;
  const int m = static_cast<int>(tok.size());
  switch (kind) {
    case TokenKind::Integer:
    case TokenKind::Bits: {
      if (c.nInts >= kMaxInts) return 0;
      const bool bits = kind == TokenKind::Bits;
      const std::optional<int64_t> v = fmt::readInteger(tok);
      int64_t hi = bits ? 65535 : 32767;
      if (!v || *v < -32768 || *v > hi) {
        raiseError(s, err::kIntegerDoesNotConvert);
        return 0;
      }
      int value = static_cast<int>(*v);
      if (bits) {
        auto pattern = static_cast<uint16_t>(value);
        if (m < 9)
          pattern = static_cast<uint16_t>(pattern << (9 - m));
        else if (m > 9)
          pattern = static_cast<uint16_t>(pattern >> std::min(m - 9, 16));
        value = static_cast<int16_t>(pattern);
      }
      ++c.nInts;
      c.argInts[c.nInts] = static_cast<int16_t>(value);
      c.intTok[c.nInts] = static_cast<int8_t>(bits ? -tokIndex : tokIndex);
      return 0;
    }
    case TokenKind::Real: {
      if (c.nReals >= kMaxReals) return 0;
      const std::optional<double> v = fmt::readReal(tok);
      // A value beyond the 32-bit range would be stored as infinity.
      if (!v || std::isinf(static_cast<float>(*v))) {
        raiseError(s, err::kRealDoesNotConvert);
        return 0;
      }
      ++c.nReals;
      c.argReals[c.nReals] = static_cast<float>(*v);
      c.realTok[c.nReals] = static_cast<int8_t>(tokIndex);
      return 0;
    }
    case TokenKind::Name:
      if (c.nNames + 1 > kMaxNames) {
        raiseError(s, err::kTooManyNames);
        return 2;
      }
      ++c.nNames;
      c.argNames[c.nNames].assign(tok);
      c.argNameLen[c.nNames] = static_cast<int16_t>(std::min<size_t>(tok.size(), 32767));
      c.nameTok[c.nNames] = static_cast<int8_t>(tokIndex);
      return 0;
    case TokenKind::File:
      if (c.nFiles + 1 > kMaxFiles) {
        raiseError(s, err::kTooManyFileNames);
        return 2;
      }
      ++c.nFiles;
      c.argFilesAsTyped[c.nFiles].assign(tok);
      // The field keeps 30 characters; the full length lets every command
      // that uses the name refuse a cut one.
      c.argFileLen[c.nFiles] = static_cast<int16_t>(std::min<size_t>(tok.size(), 32767));
      c.argFiles[c.nFiles].assign(tok);
      lowerCase(c.argFiles[c.nFiles].c.data(), 30);
      return 0;
  }
  return 0;
}

// Splits columns p..L of argLine into tokens, noting each one's columns.
// 2 when a token stopped the command, else 0.
int scanTokens(Session& s, int p, int L) {
  ControlRecord& c = s.ctl;
  const Line<82>& a = c.argLine;
  while (p <= L) {
    while (p <= L && (charClass(a(p)) & kSeparator)) ++p;
    if (p > L) break;
    const int start = p;
    // One look at each character classifies the token as well.
    bool backslash = false, point = false, allInteger = true, allReal = true;
    for (; p <= L; ++p) {
      const char ch = a(p);
      const uint8_t k = charClass(ch);
      if (k & kSeparator) break;
      if (ch == '\\') backslash = true;
      if (ch == '.') point = true;
      if (!(k & kIntegerChar)) allInteger = false;
      if (!(k & kRealChar)) allReal = false;
    }
    const int end = p - 1;
    const std::string_view tok = a.cols(start, end);
    if (c.nTokens + 1 >= static_cast<int>(c.tokCol.size()) - 1) break;
    ++c.nTokens;
    c.tokCol[c.nTokens] = static_cast<int16_t>(start);
    c.tokCol[c.nTokens + 1] = static_cast<int16_t>(end);
    if (storeToken(s, kindOf(tok, backslash, point, allInteger, allReal), tok, c.nTokens) == 2) return 2;
  }
  return 0;
}

// Reads the next line of the input unit into argLine (a data line, or the
// continuation of the line before): 0 read, 1 the input ended (61 queued),
// 2 it could not be read (62 queued).
int nextArgumentLine(Session& s, bool logIt) {
  ++s.ctl.fileLines;
  const int r = readInputLine(s, logIt);
  if (r == 1) return raiseError(s, err::kCommandFileEnded);
  if (r == 2) {
    raiseError(s, err::kIntegerDoesNotConvert);
    return 2;
  }
  return 0;
}

}  // namespace

int tokenize(Session& s, int mode) {
  ControlRecord& c = s.ctl;
  c.nInts = c.nReals = c.nNames = c.nFiles = c.nTokens = 0;
  if (mode == 1)
    if (const int r = nextArgumentLine(s, false)) return r;
  bool firstSegment = true;
  for (;;) {
    Line<82>& a = c.argLine;
    a(81) = a(82) = ' ';
    if (a(1) == '*' || a.cols(1, 3) == "end") return 1;
    int L = lastNonBlankOf(a);
    // A command or data line holds its word, a blank and at least one more
    // column; a continuation line is all arguments, so any text will do.
    if (firstSegment && L < 3) {
      raiseError(s, err::kDataLineEmpty);
      return 0;
    }
    if (L == 0) return 0;
    bool continued = false;
    if (const int col = findColumn(a, '!', 1, L)) {
      a(col) = ' ';
      L = col - 1;
    }
    if (const int col = findColumn(a, '&', 1, L)) {
      continued = true;
      L = col - 1;
    }
    L = L + 1;
    a(L) = ' ';
    // Whatever stands before the first blank is never a token (the blanked
    // command word, or a data line's first word).  A continuation line is
    // all arguments, so it is scanned from its first column.
    int p = 1;
    if (firstSegment)
      while (p <= L && a(p) != ' ') ++p;
    if (scanTokens(s, p, L) == 2) return 2;
    if (!continued) return 0;
    // Continuation: the arguments go on in the next line of the input unit.
    if (const int r = nextArgumentLine(s, mode == 0)) return r;
    if (firstSegment) c.firstLineTokens = c.nTokens;
    firstSegment = false;
  }
}

void echoDataLine(Session& s) {
  std::string_view text = s.ctl.argLine.cols(1, 80);
  logInputLine(s, text);
  // Typed at the keyboard too: the values entered stay in view in the
  // window (the line was typed on the menu row).
  showText(s, text.substr(0, 79));
}

int commandWordOfLine(std::string_view line) {
  // As readCommand: the word is what stands before the first blank within
  // columns 1..30, without its "/" option, cut to 10 characters.
  const size_t blank = line.substr(0, 30).find(' ');
  if (blank == std::string_view::npos && line.size() > 30) return 0;
  std::string word = lowered(line.substr(0, std::min(blank, line.find('/'))));
  if (word.empty()) return 0;
  return matchCommand(std::string_view(word).substr(0, 10), word[0]);
}

std::optional<float> sizedOperandFill(const ControlRecord& c) {
  if (c.cmdNumber < 1 || c.cmdNumber > kCommandCount) return std::nullopt;
  if (!kCommandTable[c.cmdNumber].has(kFillsNewOperand) || c.nReals != 1) return std::nullopt;
  return c.argReals[1];
}

void warnNameCut(Session& s, std::string_view typed) {
  if (typed.size() <= 10) return;
  // Two long names that agree in their first 10 characters would name one
  // matrix, the second overwriting the first without a word.
  reportWarning(s, std::string(typed) + " is longer than 10 characters: it names the matrix " +
                       std::string(typed.substr(0, 10)) + " (a name keeps 10 characters)");
}

void pushBackDataLine(Session& s) {
  if (s.ctl.inputUnit != kCommandUnit) return;
  s.files.command.stepBack();
  --s.ctl.fileLines;
}

namespace {

// The command word of cmdLine: columns 1..w, w = the first blank within
// 1..30, less 1; a "/" in it sets slashPos.  Lower-cases the word and
// returns w with the command it selects (0 when none) in *number.
int recogniseWord(ControlRecord& c, int* number) {
  const int blank = findColumn(c.cmdLine, ' ', 1, 30);
  const int w = blank - 1;
  int wordLen = w;
  c.slashPos = 0;
  if (const int slash = findColumn(c.cmdLine, '/', 1, w)) {
    c.slashPos = slash + 1;
    wordLen = slash - 1;
  }
  wordLen = std::min(wordLen, 10);
  if (wordLen > 0) lowerCase(&c.cmdLine(1), wordLen);
  *number = 0;
  if (!c.executing) return w;
  int i = wordLen < 0 ? 0 : matchCommand(c.cmdLine.cols(1, wordLen), c.cmdLine(1));
  if (wordLen == 0 && c.cmdLine(1) != ' ') i = 0;
  *number = i;
  return w;
}

// Reads lines until one holds a command: comment lines, statements and the
// lines a skip passes over are dealt with on the way.  0 with cmdNumber set
// and *w the last column of its word; 1 when a line failed (codes queued).
int readCommandLine(Session& s, int* w) {
  ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  for (;;) {
    c.cmdLine.clear();
    bool inputEnded = false;
    if (getLine(s, inputEnded) == 1) return 1;
    c.commandStartLine = c.inputUnit == kCommandUnit ? c.fileLines : c.keyboardLines;
    // A skip without its resume ends with the input it skips: the end of
    // the command file still hands over to the keyboard, and the end of
    // the keyboard input still stops (skipping them would read the end
    // again for ever).
    if (inputEnded) c.executing = true;
    if (c.cmdLine(1) == '*') {
      if (c.cmdLine(2) == '*') s.screen.pause(" Paused at a \"**\" comment line.");
      continue;
    }
    for (int k = 1; k <= 4; ++k) {
      lib.found[k] = -1;
      lib.argName[k].clear();
    }
    if (c.cmdLine(1) == ' ' && c.cmdLine.cols(1, c.lineLen).find('=') != std::string_view::npos) {
      if (!c.executing) continue;
      prepareStatement(s);
      evaluateStatement(s);
      if (errorQueued(s)) return 1;
      continue;
    }
    int number = 0;
    *w = recogniseWord(c, &number);
    if (!c.executing) {
      if (c.cmdLine.cols(1, 6) == "resume") c.executing = true;
      continue;
    }
    if (number == 0) return raiseError(s, err::kUnknownCommand);
    c.cmdNumber = number;
    return 0;
  }
}

// Parenthesised groups after the word (from column `from`) get the FE
// symbols; a "(" needs a ")".  0, or 1 with 25 queued.
int substituteInParentheses(Session& s, int from) {
  ControlRecord& c = s.ctl;
  int col = from;
  while (col <= 80) {
    const int open = findColumn(c.cmdLine, '(', col, 80);
    if (!open) break;
    const int close = findColumn(c.cmdLine, ')', open + 1, 80);
    if (!close) return raiseError(s, err::kUnclosedParenthesis);
    substituteFeSymbols(s, &c.cmdLine(open + 1), close - open);
    col = close + 1;
  }
  c.lineLen = lastNonBlankOf(c.cmdLine);
  return 0;
}

// Loads the first `count` names of the line into operand slots 1..count.
// A name not found that carries a size in parentheses on the command line
// itself ("K(6,6)") is made with that size.  0, or 1 with codes queued.
int loadOperands(Session& s, int count, const Line<82>& firstLine) {
  ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  int k = 0, n = 0;
  for (;;) {
    if (++k > count) return 0;
    if (++n > c.nNames) return 0;
    lib.argName[k].assign(c.argNames[n].trimmed());
    if (c.argNameLen[n] > 10) {
      const int tok = c.nameTok[n];
      const bool typedHere = c.firstLineTokens < 0 || tok <= c.firstLineTokens;
      const int from = c.tokCol[tok];
      if (typedHere && from >= 1 && from + c.argNameLen[n] - 1 <= 82)
        warnNameCut(s, firstLine.cols(from, from + c.argNameLen[n] - 1));
      else
        warnNameCut(s, c.argNames[n].str() + "...");
    }
    int found = 0;
    int queued = c.nErrors;
    fetchOperand(s, k, found);
    // A library file that could not be read leaves the operand unusable.
    if (c.nErrors > queued && c.errCodes[c.nErrors] == err::kLibraryIo) return 1;
    if (found > 0) {
      lib.found[k] = static_cast<int8_t>(found);
      continue;
    }
    int t = c.nameTok[n];
    // Tokens of a continuation line carry columns of that line: a size in
    // parentheses is recognised only for names on the command line itself.
    bool onFirstLine = c.firstLineTokens < 0 || t <= c.firstLineTokens;
    int from = c.tokCol[t], to = c.tokCol[t + 1];
    bool hasParen = false;
    if (onFirstLine)
      for (int q = from; q <= to && q <= 82; ++q)
        if (firstLine(q) == '(') hasParen = true;
    if (!hasParen) {
      lib.found[k] = 0;
      continue;
    }
    bool closed = false;
    for (int q = from; q <= c.lineLen + 1 && q <= 82; ++q)
      if (firstLine(q) == ')') closed = true;
    if (!closed) return raiseError(s, err::kBadMatrixSize);
    while (n + 1 <= c.nNames && c.nameTok[n + 1] < t + 2) ++n;
    if (c.nInts >= 2) {
      if (createMatrix(s, 1, k, sizedOperandFill(c)) == 1) return 1;
      lib.found[k] = static_cast<int8_t>(lib.slot[k].mat);
    } else {
      lib.found[k] = 0;
    }
  }
}

}  // namespace

int readCommand(Session& s) {
  ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  c.cmdNumber = 0;
  clearArguments(c);
  int w = 0;
  if (readCommandLine(s, &w) == 1) return 1;

  const CommandEntry& e = kCommandTable[c.cmdNumber];
  c.variableOperands = false;
  int T = e.operands;
  if (T < 0) {
    c.variableOperands = true;
    T = 1;
  }
  // The operands would overwrite the FE model held in slots 3 and 4.
  if (c.feInitialised && e.has(kSetsFeModelAside)) {
    c.feInitialised = false;
    kUpperLayers.syncFeModel(s);
    int fem = s.fe.modelMatrix();
    if (fem > 0 && fem <= lib.matCount) lib.dir[fem].slot = 0;
  }
  if (substituteInParentheses(s, std::max(w, 0) + 1) == 1) return 1;

  c.argLine.clear();
  // The line without its command word (columns 1..w blank).
  const int kept = std::max(w, 0);
  std::memcpy(&c.argLine(kept + 1), &c.cmdLine(kept + 1), static_cast<size_t>(80 - kept));
  c.firstLineTokens = -1;
  if (c.lineLen <= kept) {
    if (T > 0) return raiseError(s, err::kMatrixNameMissing);
    return 0;
  }
  // Remember the first line's text: operand sizes are looked for there.
  const Line<82> firstLine = c.argLine;
  if (tokenize(s, 0) == 2) return 1;
  if (T > 0 && c.nNames == 0) return raiseError(s, err::kMatrixNameMissing);
  return loadOperands(s, T, firstLine);
}

}  // namespace velor
