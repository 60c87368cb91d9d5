// Provenance of derived finite-element matrices: the model revision that
// every model change advances, the stamps femassembl, setbc and femsolve
// put on what they make, and the one check that a command reading such a
// matrix passes before it prints a number.
#pragma once

#include <cstdint>
#include <string>

#include "core/command_table.h"
#include "core/errors.h"
#include "matrix/library.h"

namespace velor {
struct Session;
}

namespace velor::provenance {

// Parts of the model a derived matrix's values come from.  A change of the
// structure (nodes, elements, materials, properties, springs, constraints,
// nodal axes, the DOF order) touches every matrix; masses only mass
// matrices; loads and supports only load and displacement vectors.
enum Part : uint8_t { kStructure = 1, kMasses = 2, kLoads = 4 };
constexpr uint8_t kAllParts = kStructure | kMasses | kLoads;

// The parts a command changes, from its command-table flags.
uint8_t partsChangedBy(const CommandEntry& e);

// Advances the model revision and marks the parts as changed at it.
void noteModelChange(Session& s, uint8_t parts);
// The same for the parts the command's table entry says it changes.
void noteCommand(Session& s, const CommandEntry& e);

// A stamp for a matrix made now from the model's current revision and
// numbering, out of the given parts.
Provenance stampNow(const Session& s, Provenance::Maker maker, uint8_t parts, const std::string& made,
                    const std::string& from1 = "", const std::string& from2 = "", bool solved = false);

// Puts the stamp on the matrix called name (nothing when there is none).
void stamp(Library& lib, const std::string& name, const Provenance& p);

// Gives matrix `to` the provenance of matrix `from` (both directory
// numbers): a copy keeps what its source was made from.
void carry(Library& lib, int from, int to);

// What a command needs of a matrix it reads.
enum class Need : uint8_t {
  Numbered, // indexed by the equation numbers as they are now
  Current,  // made from the model as it is now (and its numbering)
  Solved,   // that, and a displacement vector femsolve solved
};

// Why matrix i cannot serve a command that needs `need`, as a sentence that
// names what is older than what and what to run; empty when it can.  code
// receives the error code that goes with the reason.
std::string whyNotCurrent(const Session& s, int i, Need need, err::Code* code = nullptr);

// The one check: tells the reason (print file and window) and queues its
// code when matrix i cannot serve; 0 when it can, 1 when refused.  For a
// command whose result the main loop does not check, the reason is a
// warning instead, and no code is queued.
int requireCurrent(Session& s, int i, Need need);

// Before a handler runs: every operand the command table marks as a matrix
// of the current model (FeMatrix) or its displacements (Displacements) is
// checked.  0 when all can serve, 1 with the codes queued.
int checkOperands(Session& s, const CommandEntry& e);

}  // namespace velor::provenance
