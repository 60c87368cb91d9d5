// Whole runs of the program for the fuzz targets and for the replay of
// their inputs by the test suite.  An input drives what a user drives: the
// start-up arguments, the command file and the key script on standard
// input, through start-up, the main loop and the stop sequence, in this
// process and in a fresh scratch folder that is removed afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velor {
struct Session;
}

namespace velor::fuzz {

struct RunInput {
  std::string commandFile;  // written to the folder as run.dat
  std::string keys;         // standard input: one key or line per line
  std::vector<std::string> args{"run.dat", "out.prt"};
  // Further files placed in the folder before the run (name, bytes).
  std::vector<std::pair<std::string, std::string>> files;
};

// The layout of a whole-run input: the command file, then after a NUL byte
// the key script, then after a second NUL the arguments, one a line (a
// command file cannot hold a NUL: the reader takes it for a blank).  Without
// the second NUL the arguments are "run.dat out.prt".
RunInput splitInput(const uint8_t* data, size_t size);
// The same layout written out (seed corpora are made with it).
std::string joinInput(const RunInput& in);

struct RunResult {
  int status = -1;        // the program's exit status
  std::string printFile;  // the print file as the run left it
  std::string output;     // transcript and banner (standard output)
};

// Runs the program over the input; `check` sees the session at the start
// of the stop sequence (every file still open).  File names are confined
// to the scratch folder.  An exception the program lets escape goes on to
// the caller, as it would end the real program.
// `afterCommand` sees it after every command a handler ran, with the result.
RunResult runWhole(const RunInput& in, const std::function<void(Session&)>& check = {},
                   const std::function<void(Session&, int)>& afterCommand = {});

// The first NUL of the input splits it: the bytes before it, and the rest.
struct Split {
  std::string_view head, tail;
  bool hasTail = false;  // there was a NUL
};
Split splitAtNul(const uint8_t* data, size_t size);

// Traps (a finding) when the condition fails; prints why first.
void require(bool condition, std::string_view what);

}  // namespace velor::fuzz
