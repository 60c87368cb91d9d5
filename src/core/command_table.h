// The command table: the 100 command words with their significant lengths,
// matrix operand counts, variant codes and handlers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/handlers.h"

namespace velor {

using Handler = int (*)(Session&);

// What the main loop does with a handler's result of 1.
enum class Checked : uint8_t { Yes, No, None };

struct CommandEntry {
  std::string_view word;  // lower case; empty for the four blank entries
  uint8_t len;            // significant length (a typed word must match this many)
  int8_t operands;        // matrix operands loaded before the handler; -1 = one, variable
  uint8_t variant;        // handed to the handler in cmdVariant
  Handler handler;        // nullptr: the dispatch calls nothing
  Checked checked;
};

constexpr int kCommandCount = 100;
extern const std::array<CommandEntry, kCommandCount + 1> kCommandTable;  // 1..100

// Command numbers the interpreter core refers to by name.
namespace cmd {
constexpr int kDefine = 1, kType = 15, kRearrange = 35, kFileinput = 36, kInteractive = 38;
constexpr int kTime = 40, kStop = 46, kResume = 48, kSkip = 49, kBlankEntry = 57;
constexpr int kFirstFe = 61, kPlot = 100;
}  // namespace cmd

// Recognises a typed command word (already lower case, cut to 10): the first
// entry whose significant part equals it; 0 when none matches.
int matchCommand(std::string_view typed, char firstColumn);

}  // namespace velor
