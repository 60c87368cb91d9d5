// Start-up: command-line arguments, the four file names, the files on their
// units, the start screen and the continue question.
#pragma once

#include <string>
#include <string_view>

namespace velor {

struct Session;

constexpr std::string_view kVersion = "01.00.16";

// Result of an argument search.
struct ArgumentFound {
  int code = 0;      // 0 no arguments, 1 none has the key, 2 has it but no ".",
                     // 3 names an existing file, 4 names no existing file
  int index = 0;     // which argument (1-based), 0 when none
  std::string text;  // the argument as typed
};

// Searches the arguments (their lower-case copies) for the key.
ArgumentFound findArgument(const Session& s, std::string_view key);

// startUp's result when a file of the run cannot be used and nobody can
// choose otherwise (a headless run); the reason has been told.
constexpr int kStartFailed = 2;
// 1 = the user chose not to continue; 0 = continue; kStartFailed.
int startUp(Session& s);

// Fills screen-buffer rows 1..16 with the title, information and logo
// (exposed for tests).
void buildStartScreen(Session& s);

// The 7 x 60 block-letter logo.
extern const char* const kLogo[7];

}  // namespace velor
