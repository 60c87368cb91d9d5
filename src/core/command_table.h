// The command table: every command word with its significant length, matrix
// operand count, variant code, handler and the flags that drive dispatch.
// Entries 1..100 keep the numbers files and messages show; new command words
// take the entries after them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/handlers.h"

namespace velor {

using Handler = int (*)(Session&);

// What the main loop does with a handler's result of 1.
enum class Checked : uint8_t { Yes, No, None };

// What the dispatch and the reader do around a command, besides calling its
// handler.
enum CommandFlag : uint16_t {
  kFeCommand = 1u << 0,       // works on the FE model: the model is opened before the handler
  kSetsFeModelAside = 1u << 1, // loads operands into slots 3 and 4, where the FE model is held
  kStoresSlot1 = 1u << 2,     // keeps operand slot 1 for good ("define"): not undone by the error menu
  kEndsRun = 1u << 3,         // leaves the command loop ("stop")
  kOwnsScreen = 1u << 4,      // takes the whole screen ("plot"): the text screen comes back after it
  kFillsNewOperand = 1u << 5, // an operand made from the size on its line takes the line's one real ("define")
  // Changes the FE model: what its derived matrices were made from no
  // longer holds for the part named (fem/provenance.h).
  kChangesStructure = 1u << 6, // nodes, elements, materials, properties, springs, constraints, axes
  kChangesMasses = 1u << 7,    // point masses
  kChangesLoads = 1u << 8,     // loads, end loads, supports and their values
};

// What one matrix operand of a command must be.  The reader loads operands
// by name; these say what each name stands for, so that a check run before
// the handler (such as whether FE results still belong to the current
// model) can find the operands it concerns.
enum class Operand : uint8_t {
  None,            // no operand in this position
  Any,             // existing or new: the handler decides
  Existing,        // must name an existing matrix
  Result,          // the name the command's result is stored under
  Displacements,   // displacement vector of the current FE model
  FeMatrix,        // a matrix assembled from the current FE model (stiffness, mass, loads)
};
constexpr int kMaxOperands = 4;
using OperandKinds = std::array<Operand, kMaxOperands + 1>;  // 1..4

struct CommandEntry {
  std::string_view word;  // lower case; empty for the four blank entries
  uint8_t len;            // significant length (a typed word must match this many)
  int8_t operands;        // matrix operands loaded before the handler; -1 = one, variable
  uint8_t variant;        // handed to the handler in cmdVariant
  Handler handler;        // nullptr: the dispatch calls nothing
  Checked checked;
  uint16_t flags;         // CommandFlag bits
  OperandKinds kinds;     // what operand k must be, k = 1..4

  bool has(CommandFlag f) const { return (flags & f) != 0; }
};

// Entries 1..kSpecifiedCommands are the fixed vocabulary; a new command word
// is appended after them and kCommandCount raised by one.
constexpr int kSpecifiedCommands = 100;
constexpr int kCommandCount = 104;
extern const std::array<CommandEntry, kCommandCount + 1> kCommandTable;  // 1..kCommandCount

// Command numbers the code refers to by name: the one place they are given.
namespace cmd {
constexpr int kDefine = 1, kRename = 2, kTranspose = 5, kDuplicate = 8, kAdd = 9, kSub = 10, kMult = 11;
constexpr int kType = 15, kRearrange = 35, kFileinput = 36, kInteractive = 38;
constexpr int kTime = 40, kStop = 46, kResume = 48, kSkip = 49, kInvert = 52, kSolve = 54, kFemsolve = 55;
constexpr int kFactor = 56, kEigen = 58;
constexpr int kBlankEntry = 57, kNodepoint = 71, kPlot = 100;
}  // namespace cmd

// The entry of command number i (1..kCommandCount).
inline const CommandEntry& commandEntry(int i) { return kCommandTable[i]; }

// The calls the interpreter core, the matrix library and the tools make to
// the layers above them, besides the handlers: they include nothing of those
// layers and reach them through this table, filled in where the command
// table names every layer's handlers.
struct UpperLayerCalls {
  // Opens the FE model when feInitialised is set, sets it aside (out of
  // slots 3 and 4) when it is clear.
  void (*syncFeModel)(Session& s);
  // The directory number of the FE model's matrix; 0 when there is none.
  int (*locateFeModel)(Session& s);
  // Forgets the FE model and empties the matrix directory (resetvelor).
  void (*resetModel)(Session& s);
  // Shows the error menu for the queued codes and empties the queue.
  int (*errorMenu)(Session& s);
  // After a handler: what the command window says of what the command sent
  // to the print file (which stood at linesBefore lines, offsetBefore bytes).
  void (*tellCommandOutput)(Session& s, long linesBefore, long offsetBefore, int result);
  // Before a handler: whether the matrices its operands name still belong
  // to the FE model where the table says they must; 1 (codes queued) when
  // one does not, and the handler is not run.
  int (*checkOperands)(Session& s, const CommandEntry& e);
  // After a handler that did not fail: the model changes the entry's flags
  // name advance the model's revision.
  void (*noteModelChange)(Session& s, const CommandEntry& e);
};
extern const UpperLayerCalls kUpperLayers;

// Recognises a typed command word (already lower case, cut to 10): the first
// entry whose significant part equals it; 0 when none matches.
int matchCommand(std::string_view typed, char firstColumn);

}  // namespace velor
