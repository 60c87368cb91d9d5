// The control record: the parsed command line, the current command, the mode
// flags, the error queue and the input counters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core/text.h"

namespace velor {

constexpr int kMaxInts = 50, kMaxReals = 50, kMaxNames = 20, kMaxFiles = 2;
constexpr float kTiny = 1.1754944e-38f;  // 2^-126, the zero tolerance of all numerical code

// The input units of the five files.
enum Unit : int16_t { kKeyboard = 0, kLibraryUnit = 1, kHelpUnit = 2, kFileUnit = 3, kPrintUnit = 4, kCommandUnit = 5 };

struct ControlRecord {
  // The parsed command line.
  Line<80> cmdLine;          // current input line, after comments and brackets
  int lineLen = 0;           // last non-blank column of cmdLine
  Line<82> argLine;          // cmdLine with the command word blanked
  int cmdNumber = 0;         // 1..100 once recognised
  int cmdVariant = 0;
  int slashPos = 0;          // column after a "/" in the command word, else 0
  bool variableOperands = false;
  int nInts = 0, nReals = 0, nNames = 0, nFiles = 0, nTokens = 0;
  std::array<int16_t, kMaxInts + 1> argInts{};
  std::array<int8_t, kMaxInts + 1> intTok{};     // negative for bit patterns
  std::array<float, kMaxReals + 1> argReals{};
  std::array<int8_t, kMaxReals + 1> realTok{};
  std::array<Name, kMaxNames + 1> argNames{};
  std::array<int8_t, kMaxNames + 1> nameTok{};
  std::array<int16_t, kMaxNames + 1> argNameLen{};      // characters typed; more than 10 were cut above
  std::array<FileName, kMaxFiles + 1> argFiles{};        // lower case
  std::array<FileName, kMaxFiles + 1> argFilesAsTyped{}; // as typed, for this case-sensitive system
  std::array<int16_t, kMaxFiles + 1> argFileLen{};      // characters typed; more than 30 were cut above
  int firstLineTokens = -1;  // tokens of the command line itself when continued, else -1
  std::array<int16_t, 84> tokCol{};              // tokCol(t), t = 1..nTokens+1

  // Modes.
  bool executing = true;
  bool feInitialised = false;
  bool autopauseArmed = false;
  bool stepByStep = false;
  bool helpPresent = false;
  bool inputFileOpen = false;
  int inputUnit = kCommandUnit;

  // Autopause (increment, line counter, threshold).
  int autopauseIncrement = 12;
  int autopauseCounter = 0;
  int autopauseThreshold = 0;

  // Input counters; the file counter is the line stamp of new matrices.
  int fileLines = 0;
  int keyboardLines = 0;
  // The line (of the file or the keyboard) on which the command being run
  // began: continuation and data lines come after it.
  int commandStartLine = 0;
  // Serial number of the command being run (every command line read counts),
  // so that the error menu removes exactly what the failed command created.
  uint32_t commandSerial = 0;

  // The error queue.
  int nErrors = 0;
  std::array<int16_t, kMaxQueuedErrors + 1> errCodes{};
  // The input line each queued code belongs to, 0 for the command's own
  // line; a code of a data line is told at that line.
  std::array<int, kMaxQueuedErrors + 1> errLines{};
  int dataLine = 0;  // the data line a handler is working on, 0 while none

  // The four file names.
  FileName inputName{"velor.dat"};
  FileName printName{"velor.prt"};
  FileName libraryName{"velor.mlb"};
  FileName helpName{"velor.hlp"};

  // Time marks in seconds since midnight (start of run, last report).
  int32_t startTime = 0;
  int32_t lastMark = 0;

  float tiny = kTiny;

  // Run outcome: an error menu was shown (exit status 1), and how often.
  bool anyError = false;
  int errorMenus = 0;
  // Warnings reported without an error menu (exit status 3 when no error
  // menu was shown).
  int warnings = 0;
  // A file of the run could not be used at start-up (exit status 2).
  bool startFailed = false;
  // The run ended before its command file's end (exit status 1).
  bool endedEarly = false;

};

// The k-th character (k = 1, 2, ...) after the "/" of the command word,
// upper-cased; 0 when the word has no "/" or the column lies past the line,
// and 0 for a blank past the first character (a one-letter option).
inline char optionChar(const ControlRecord& c, int k = 1) {
  if (c.slashPos <= 0) return 0;
  const int at = c.slashPos + k - 1;
  if (at < 1 || at > 80) return 0;
  const char ch = c.cmdLine(at);
  if (ch == ' ' && k > 1) return 0;
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// The n characters after the "/" of the command word, lower case and blank
// padded; empty when the word has no "/".
inline std::string optionText(const ControlRecord& c, int n) {
  std::string w;
  if (c.slashPos <= 0) return w;
  for (int k = 0; k < n; ++k) {
    const int col = c.slashPos + k;
    w += col <= 80 ? c.cmdLine(col) : ' ';
  }
  return lowered(w);
}

}  // namespace velor
