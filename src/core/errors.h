// The error queue: errors are numbers, queued by raiseError and shown by the
// error menu with their help-file texts.  Every code has its name here, and
// there is one way to ask whether a step failed: errorQueued.
#pragma once

#include <cstdint>

namespace velor {

struct Session;

constexpr int kMaxQueuedErrors = 8;
constexpr int kMaxErrorCode = 303;

// Every error code the system raises, named after its message in the help
// file (the message texts live there, not here).  The numbers are fixed:
// the help file's message index, the print files and the user's
// "errorcheck N" all know the codes by number.  A new code needs a message
// in the help source; a test holds every name here to that.
//
// Codes this system adds to the classic list, for conditions the classic
// design left unchecked, start at 151.  Their ranges are kept per subsystem
// so that codes never collide:
//   151..159 core and library, 160..169 matrix commands, 170..179 solvers
//   and statements, 180..189 tools and input modes, 190..199 model
//   definition, 200..209 matrix and model files, 210..219 and 220..229
//   numbering, assembly, loads and results, 230..239 plot view, 240..249
//   export.
namespace err {
enum Code : int16_t {
  kDataLineEmpty = 0,             // a data line gave no values
  kAddSizesDiffer = 1,            // add/sub: the matrices differ in size
  kUserMatrixMissing = 2,         // _addfem: the user matrix does not exist
  kGroundedSpringNoEquation = 3,  // a grounded spring's DOF has no equation
  kSpringOrMassNoEquation = 4,    // a spring or mass DOF has no equation
  // Zero properties (5..10, 12..18): the element matrix is still computed.
  kAxialNoArea = 5,               // axial element without Area (zero)
  kAxialNoE = 6,                  // axial element without E (zero)
  kAxialMassNoDensity = 7,        // axial element mass without D (zero)
  kBarNoArea = 8,                 // bar element without Area (zero)
  kBarNoE = 9,                    // bar element without E (zero)
  kBarMassNoDensity = 10,         // bar element mass without D (zero)
  kBarInGridSpace = 11,           // no bars in the grid space
  kBeamNoE = 12,                  // beam without E (zero)
  kBeamNoIz = 13,                 // beam without Iz (zero)
  kBeamNoArea = 14,               // beam without Area (zero)
  kBeam3dNoG = 15,                // 3-D or grid beam without G (zero)
  kBeam3dNoIy = 16,               // 3-D or grid beam without Iy (zero)
  kBeam3dNoJx = 17,               // 3-D or grid beam without Jx (zero)
  kBeamMassNoDensity = 18,        // beam mass without D (zero)
  kSmallMatrixMissing = 19,       // the small matrix does not exist
  kLargeMatrixMissing = 20,       // the large matrix does not exist
  kWindowPastMatrix = 21,         // a window or block reaches past a matrix
  kRowMaskOutside = 22,           // a row-mask entry is outside the matrix
  kColumnMaskOutside = 23,        // a column-mask entry is outside the matrix
  kUnknownCommand = 24,           // unknown command word
  kUnclosedParenthesis = 25,      // a "(" on the line has no ")" after it
  kBadMatrixSize = 26,            // a matrix cannot be made with that size
  kLibraryFileFull = 27,          // the matrix library file is full
  kLibraryFull = 28,              // the library already holds 120 matrices
  kDeleteOption = 29,             // delete: unknown option letter
  kDuplicateNeitherExists = 30,   // duplicate: neither of the two matrices exists
  kEndLoadNodeNotOnElement = 31,  // ef/em: the node is not a node of the element
  kEndLoadOption = 32,            // ef/em: the option letter must be X, Y or Z
  kEigenSize = 33,                // eigen: a matrix has the wrong size
  kEigenNotSettled = 34,          // eigen: an eigenvalue did not settle
  kFactorMatrixMissing = 35,      // factor: the matrix does not exist
  kNotPositiveDefinite = 36,      // factor: the matrix is not positive definite
  kModelFileNameCount = 37,       // readfem/writefem need exactly one file name
  kNoModelToWrite = 38,           // writefem: there is no finite-element model yet
  kModelFileMissing = 39,         // readfem: the file does not exist
  kModelFileExists = 40,          // writefem: the file exists already
  kFrequencyResultRows = 41,      // frequency: the result matrix must have as many rows
  kGeoPropertyNoValue = 42,       // geoproperty: no real value on the line
  kMaterialUndefined = 43,        // an element's material is not defined
  kGeoPropertyUndefined = 44,     // an element's property is not defined
  kNodepointUndefined = 45,       // an element's nodepoint is not defined
  kUserElementNumberRange = 46,   // _ : the user element number must be 1 .. 999
  kUserElementNumberTaken = 47,   // _ : the number is already an element's number
  kUserDofMask = 48,              // _ : the second integer must be a DOF mask
  kElementNumberRange = 49,       // element number outside 1 .. 1000
  kElementTableFull = 50,         // the model already has 64 elements
  kGeoPropertyNumberRange = 51,   // geometric property number outside 1 .. 1000
  kGeoPropertyTableFull = 52,     // the model already has 64 geometric properties
  kMaterialNumberRange = 53,      // material number outside 1 .. 1000
  kMaterialTableFull = 54,        // the model already has 64 materials
  kNodepointNumberRange = 55,     // nodepoint number outside 1 .. 1000
  kNodepointTableFull = 56,       // the model already has 64 nodepoints
  kTooManyNames = 59,             // more than 20 names on the line
  kTooManyFileNames = 60,         // more than 2 file names on the line
  kCommandFileEnded = 61,         // the command file ended too soon
  kIntegerDoesNotConvert = 62,    // an integer does not convert
  kRealDoesNotConvert = 63,       // a real does not convert
  kLuMatrixMissing = 64,          // LU: the matrix does not exist
  kSolutionNotNamed = 65,         // solve: no solution matrix named
  kRightHandSideMissing = 66,     // solve: the right-hand side is missing
  kSingularMatrix = 67,           // the matrix is singular
  kMaskNoInteger = 68,            // mask: no integer on the line
  kMaterialNoValue = 69,          // material: no real value on the line
  kFileMissing = 70,              // the file does not exist
  kWriteFileExists = 71,          // writefile: the named file exists already
  kMatrixFileExists = 72,         // writefile: NAME._mb or NAME._mz exists already
  kMatrixFileNameForm = 74,       // readfile: the file name must contain "._mb" or "._mz"
  kWriteMatrixMissing = 75,       // writefile: the matrix does not exist
  kAssignmentNamesMissing = 76,   // assignment: more than one name is not in the library
  kPartitionSourceMissing = 77,   // partition: the matrix to cut does not exist
  kPartitionSyntax = 78,          // partition: write the block prefix and sizes
  kPartitionOfDefined = 79,       // partition: the matrix was made by define
  kPartitionNoBar = 80,           // partition: the sizes need a "|" and one size per block
  kPlotFailed = 81,               // plot: no picture could be made
  kPrintMatrixMissing = 82,       // print: the matrix does not exist
  kDataLineOutside = 83,          // read: a data line is outside the matrix
  kElementsWithoutValue = 84,     // read: some elements received no value
  kElementsWithTwoValues = 85,    // read: some elements received two values
  kMultSizesDoNotConform = 86,    // mult: the sizes do not conform
  kNewFilesName = 87,             // newfiles: a file name must end in "prt" or "dat"
  kNewCommandFileMissing = 88,    // newfiles: the new command file does not exist
  kNewPrintFileExists = 89,       // newfiles: the new print file exists already
  kNodepointNoCoordinates = 90,   // nodepoint: no coordinates (reals)
  kNodepointFewCoordinates = 91,  // nodepoint: too few coordinates
  kNormalizeMatrixMissing = 92,   // normalize: the matrix does not exist
  kNormalizeRowNotInteger = 93,   // normalize/dof: give the row as an integer
  kNormalizeRowOutside = 94,      // normalize/dof: the row is outside the matrix
  kNormalizeMassMatrix = 95,      // normalize/mass: the mass matrix must exist and be n x n
  kSupportOption = 96,            // dbc/rbc: the option must be X, Y, Z or a DOF number
  kLoadOption = 97,               // f/m: the option must be X, Y, Z or a DOF number
  kSpringNoValue = 98,            // pspring/pmass: no value (real) on the line
  kSpringNoDirection = 99,        // pspring/pmass: no direction label on the line
  kRigidBodyNoProperty = 101,     // rigidbody: no geometric property given
  kReactionStiffnessSize = 102,   // reactions: the stiffness matrix has the wrong size
  kReactionPrescribed = 103,      // reactions: with non-zero prescribed displacements ...
  kRenameName = 104,              // rename: no name given, or the old name is not in the library
  kReviseNotSquare = 105,         // revisefem: the matrix is not square
  kNodeHasOwnAxes = 106,          // rotatexyz: the nodepoint has its own axes already
  kRotateLineNodes = 107,         // rotatexyz/N: give the node and the two nodes of the line
  // 108 .. 111: operand slot k (1 .. 4) holds no matrix; see noMatrixInSlot.
  kNoMatrixInSlot1 = 108,         // the first matrix does not exist
  kNoMatrixInSlot2 = 109,         // a result could not be written (slot 2)
  kNoMatrixInSlot3 = 110,         // a result could not be written (slot 3)
  kNoMatrixInSlot4 = 111,         // a result could not be written (slot 4)
  kSharedMiddleNode = 112,        // setdof: a nodepoint is the middle node of more than one element
  kPrescribedDofMissing = 113,    // setdof: prescribed DOF does not exist
  kOrderDofWords = 114,           // orderdof: the words must be DX DY DZ RX RY RZ
  kSpaceNumber = 115,             // ndspace: the space must be 1, 2, 3, 4 or grid
  kLoadedNodeNoEquations = 116,   // setbc: a loaded node has no equations
  kMatrixNotNamed = 117,          // a required matrix is not named
  kSolveMatrixMissing = 118,      // the matrix (first name) does not exist
  kSolveThirdMissing = 119,       // solve/X: the third matrix is missing
  kRightHandSideShort = 120,      // solve: the right-hand side is too short
  kTieDofWords = 121,             // sptc: give the DOFs to tie as words
  kSymmetryNotSquare = 122,       // symmetrych: the matrix is not square
  kNotSymmetric = 123,            // symmetrych: the matrix is not symmetric
  kUnitNotSquare = 124,           // unit: the matrix is not square
  kElementLastNodeMissing = 125,  // an element has no last node
  kZeroLengthElement = 126,       // an element has (nearly) zero length
  kTransposeMatrixMissing = 127,  // transpose: the matrix does not exist
  kTransposeResultSize = 128,     // transpose: the existing result must be cols(A) x rows(A)
  kVectorArguments = 129,         // vector: give two node numbers, three angles or one angle
  kVectorOneAngle3d = 130,        // vector: a single angle is not enough in 3-D
  kUnbalancedBraces = 131,        // assignment: the braces { } do not balance
  kPlotGroupFewIntegers = 132,    // plotgroup: too few integers
  kNoSuchUserElement = 133,       // _addfem: no user element of that number
  kAssemblyOption = 134,          // femassembly/_addfem: unknown option
  kMatrixFileFailed = 135,        // readfile/writefile: the matrix file failed
  kDeleteNoFileName = 136,        // deletefile: no file name given
  kDeleteFileInUse = 137,         // deletefile: the file is in use by this run
  kDeleteFileMissing = 138,       // deletefile: the file does not exist
  kMatrixNameMissing = 139,       // a matrix name is missing
  kSetbcNotNumbered = 140,        // setbc: the equations are not numbered
  kFemsolveNotNumbered = 141,     // femsolve: the equations are not numbered
  kFemsolveVectorsStale = 142,    // femsolve: the load and displacement vectors are not up to date
  kFemsolveModelInconsistent = 143,  // femsolve: the model is not consistent
  kFemsolveNotStiffness = 144,    // femsolve: the first matrix is not an assembled stiffness
  kFemsolveNoLoadVector = 145,    // femsolve: the third matrix is missing or is not a load vector
  kFemsolvePrescribed = 146,      // femsolve: with non-zero prescribed displacements ...
  kFemsolveDisplacementRows = 147,  // femsolve: the displacement matrix has fewer than mfem rows
  kResultIsOperand = 148,         // a result is one of the operands, or F is missing
  kTargetSizeDiffers = 149,       // assignment: the target exists with another size
  kFactorNotSquare = 150,         // factor: the matrix is not square
  // Core and library (151..159).
  kMatrixTooLarge = 151,          // rows or columns beyond 127, or beyond 79 records
  kValueWithoutPoint = 152,       // a number without a decimal point where a real value belongs
  kDataLineUnindented = 153,      // read: a data line whose first word is a number, not a blank
  kLibraryIo = 154,               // the matrix library file could not be read or written
  // Matrix commands (160..169).
  kReadWithoutSize = 160,         // read: a new matrix name without a size
  kScaleWithoutFactor = 161,      // scale: no real factor on the line
  kRowColOutside = 162,           // scale/row, scale/col: the row or column is outside A
  kWindowTooLarge = 163,          // addsm family: the four-integer window exceeds A
  kPrefixTooLong = 164,           // partition: block prefix longer than 8 characters
  kBlockIsSource = 165,           // partition: a block name equals the source's name
  kTooManyBlocks = 166,           // partition: more blocks than the size list can hold
  kNoSuchMatrix = 167,            // symmetrych: the matrix does not exist
  kFirstOperandMissing = 168,     // add, sub, mult: A is not in the library
  kSecondOperandMissing = 169,    // add, sub, mult: B is not in the library
  // Solvers and statements (170..179).
  kNotSquare = 170,               // a solver needs a square matrix and got another shape
  kStatementSyntax = 171,         // a statement has a missing operand or an operator out of place
  kStatementNoResult = 172,       // an operation of a statement produced no result matrix
  kNotAFactor = 173,              // solve/c, femsolve/c: the matrix has values below its diagonal
  // Model definition (190..199).
  kTooManyElementNodes = 190,     // an element command lists more than six nodepoints
  kSpringTableFull = 191,         // a 65th point spring
  kRotateOption = 192,            // rotatexyz with an option letter other than X Y Z N M
  kSetNoMaster = 193,             // mptc / rigidbody without a master nodepoint
  kSetTableFull = 194,            // constraint sets or their node list full
  kTieTableFull = 195,            // a 65th tie
  kUserElementNumber = 196,       // element number already used by a user-matrix element
  kFeModelStore = 197,            // the FE model block could not be read or written
  kElementNotInSpace = 198,       // an element type that has no DOFs in the current space
  // Matrix and model files (200..209).
  kModelFileBad = 200,            // an FE model file that is damaged, truncated or inconsistent
  kModelFileWrite = 201,          // the FE model file could not be written
  kNewFileOpen = 202,             // newfiles could not create the print file or open the command file
  kDeleteFailed = 203,            // deletefile could not delete an existing file
  kFileNameTooLong = 204,         // a file-name argument longer than its 30 characters
  // Numbering, assembly, loads and results (210..229).
  kTooManyEquations = 210,        // setdof: more equations than one work array holds (100)
  kAssemblyArguments = 211,       // femassembly: more than three names, or an @ index beyond the elements
  kNotNumbered = 212,             // a results or equation command before setdof (or after a model change)
  kResultOperand = 213,           // results: displacement (or stiffness) matrix missing or too short
  kUserTableFull = 214,           // _ : a 65th user-matrix element
  kUserNodePlaces = 215,          // _ : more than ten nodepoints
  kAddFemTarget = 216,            // _addfem: an existing target of another size than the window
  kAddFemOrder = 217,             // _addfem: the user matrix's order is not the DOF list's length
  kReviseOrder = 218,             // revisefem: the matrix is larger than mfem x mfem
  kElemLoadFull = 219,            // ef/em: a 33rd loaded element
  kSolveOrder = 220,              // femsolve: K is not nfem x nfem (the free block Kaa)
  kOlderThanNumbering = 221,      // a matrix indexed by equations was made before the last renumbering
  kOlderThanModel = 222,          // a derived FE matrix was made before the model part it comes from changed
  kOnlyPrescribed = 223,          // a displacement vector holds setbc's prescribed values, not a solution
  kMloadElement = 225,            // mload: the element is missing or cannot take a member load
  kMloadValues = 226,             // mload: the values do not fit the load or the member
  kMloadFull = 227,               // mload: 71 member-load shapes kept already
  kDiagramStations = 228,         // diagram: the station count is outside 1 .. 50
  // Results that leave the program (240..249).
  kExportFileName = 240,          // export: one file name is needed
  kExportFormat = 241,            // export: the extension is not .json, .csv or .vtu
  kExportWrite = 242,             // export: the file could not be written
  // Plot view (230..239).
  kPlotGroupNodes = 230,          // plotgroup: more than ten nodepoints
  kPlotGroupsFull = 231,          // plotgroup: a 65th plot group
  kPlotNoNodes = 232,             // plot: no nodepoint is defined
};

// A zero material or section value (5..10, 12..18): the element matrix is
// still computed with it.  11, a bar in the grid space, has no matrix.
constexpr bool isZeroPropertyCode(int code) {
  return code >= kAxialNoArea && code <= kBeamMassNoDensity && code != kBarInGridSpace;
}
}  // namespace err

// The code for "operand slot k holds no matrix" (k = 1 .. 4, clamped).
err::Code noMatrixInSlot(int k);

// Queues one code (the first eight of a command are kept); returns 1, the
// result of a command stopped on an error.
int raiseError(Session& s, err::Code code);

// A place in the error queue, taken before a step so that errorQueued can
// tell afterwards whether the step queued a code.  The default mark is the
// empty queue.
struct ErrorMark {
  int queued = 0;
};

// The queue as it stands now.
ErrorMark errorMark(const Session& s);

// The one way to ask whether something failed: whether a code was queued
// after `since` (by default: whether any code is queued at all).  A queue
// that was already full at the mark cannot show new codes, so then any
// queued code counts.
bool errorQueued(const Session& s, ErrorMark since = {});

// Command "errorcheck": queues every integer argument and lists it.
int cmdErrorcheck(Session& s);

}  // namespace velor
