// The error queue: errors are numbers, queued by raiseError and shown by the
// error menu with their help-file texts.
#pragma once

#include <cstdint>

namespace velor {

struct Session;

constexpr int kMaxQueuedErrors = 8;
constexpr int kMaxErrorCode = 303;

// Codes this system adds to the classic list, for conditions the classic
// design left unchecked.  Each has a message in the help file.  Ranges are
// kept per subsystem so that codes never collide:
//   151..159 core and library, 160..169 matrix commands, 170..179 solvers
//   and statements, 180..189 tools and input modes, 190..199 model
//   definition, 200..209 matrix and model files, 210..219 and 220..229
//   numbering, assembly, loads and results, 230..239 plot view.
namespace err {
constexpr int kMatrixTooLarge = 151;    // rows or columns beyond 127, or beyond 79 records
constexpr int kLibraryIo = 154;         // the matrix library file could not be read or written
// Matrix commands.
constexpr int kReadWithoutSize = 160;   // read: a new matrix name without a size
constexpr int kScaleWithoutFactor = 161;  // scale: no real factor on the line
constexpr int kRowColOutside = 162;     // scale/row, scale/col: the row or column is outside A
constexpr int kWindowTooLarge = 163;    // addsm family: the four-integer window exceeds A
constexpr int kPrefixTooLong = 164;     // partition: block prefix longer than 8 characters
constexpr int kBlockIsSource = 165;     // partition: a block name equals the source's name
constexpr int kTooManyBlocks = 166;     // partition: more blocks than the size list can hold
constexpr int kNoSuchMatrix = 167;      // symmetrych: the matrix does not exist
constexpr int kFirstOperandMissing = 168;   // add, sub, mult: A is not in the library
constexpr int kSecondOperandMissing = 169;  // add, sub, mult: B is not in the library
constexpr int kNotSquare = 170;         // a solver needs a square matrix and got another shape
constexpr int kStatementSyntax = 171;   // a statement has a missing operand or an operator out of place
constexpr int kStatementNoResult = 172; // an operation of a statement produced no result matrix
// Model definition (190..199).
constexpr int kTooManyElementNodes = 190;  // an element command lists more than six nodepoints
constexpr int kSpringTableFull = 191;      // a 65th point spring
constexpr int kRotateOption = 192;         // rotatexyz with an option letter other than X Y Z N M
constexpr int kSetNoMaster = 193;          // mptc / rigidbody without a master nodepoint
constexpr int kSetTableFull = 194;         // constraint sets or their node list full
constexpr int kTieTableFull = 195;         // a 65th tie
constexpr int kUserElementNumber = 196;    // element number already used by a user-matrix element
constexpr int kFeModelStore = 197;         // the FE model block could not be read or written
// Numbering, assembly, loads and results (210..219).
constexpr int kTooManyEquations = 210;     // setdof: more equations than one work array holds (100)
constexpr int kAssemblyArguments = 211;    // femassembly: more than three names, or an @ index beyond the elements
constexpr int kNotNumbered = 212;          // a results or equation command before setdof (or after a model change)
constexpr int kResultOperand = 213;        // results: displacement (or stiffness) matrix missing or too short
constexpr int kUserTableFull = 214;        // _ : a 65th user-matrix element
constexpr int kUserNodePlaces = 215;       // _ : more than ten nodepoints
constexpr int kAddFemTarget = 216;         // _addfem: an existing target of another size than the window
constexpr int kAddFemOrder = 217;          // _addfem: the user matrix's order is not the DOF list's length
constexpr int kReviseOrder = 218;          // revisefem: the matrix is larger than mfem x mfem
constexpr int kElemLoadFull = 219;         // ef/em: a 33rd loaded element
constexpr int kSolveOrder = 220;           // femsolve: K is not nfem x nfem (the free block Kaa)
constexpr int kOlderThanNumbering = 221;   // a matrix indexed by equations was made before the last renumbering
// Matrix and model files (200..209).
constexpr int kModelFileBad = 200;      // an FE model file that is damaged, truncated or inconsistent
constexpr int kModelFileWrite = 201;    // the FE model file could not be written
constexpr int kNewFileOpen = 202;       // newfiles could not create the print file or open the command file
constexpr int kDeleteFailed = 203;      // deletefile could not delete an existing file
constexpr int kFileNameTooLong = 204;   // a file-name argument longer than its 30 characters
// Plot view (230..239).
constexpr int kPlotGroupNodes = 230;    // plotgroup: more than ten nodepoints
constexpr int kPlotGroupsFull = 231;    // plotgroup: a 65th plot group
constexpr int kPlotNoNodes = 232;       // plot: no nodepoint is defined
}  // namespace err

// Queues one code (the first eight of a command are kept); returns 1.
int raiseError(Session& s, int code);

// Command "errorcheck": queues every integer argument and lists it.
int cmdErrorcheck(Session& s);

}  // namespace velor
