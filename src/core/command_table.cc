/*
 * Builds the command table at compile time and looks typed words up in it. An entry's position is
 * its command number: matchCommand returns that position, and commandEntry uses it as the index,
 * so the order of the rows is part of the interface and the trailing row numbers are only an aid
 * to reading. Each row passes through E, which has kindsOf turn the operand letters into one
 * Operand per position. kUpperLayers, filled in beside the table, lets the core call the layers
 * above through pointers. Both tables are constant data, so no set-up call has to come before the
 * first lookup.
 */
#include "core/command_table.h"

// The one place of the core that names the layers above it (see
// UpperLayerCalls).
#include "fem/fe_store.h"
#include "fem/model_reset.h"
#include "fem/provenance.h"
#include "tools/error_menu.h"
#include "tools/result_notes.h"

namespace velor {

namespace {
using C = Checked;
// No row carries both flags. kFe wants the FE model open, while kAside wants slots 3 and 4, where
// the model is held, free for operands. Each row with three operands carries kAside because its
// third operand goes to slot 3; a new three-operand command needs it for the same reason.
constexpr uint16_t kFe = kFeCommand, kAside = kSetsFeModelAside;
// What a model command changes, for the provenance of derived matrices.
constexpr uint16_t kS = kChangesStructure, kM = kChangesMasses, kL = kChangesLoads, kAll = kS | kM | kL;

// Operand kinds written one letter per operand: a = any, e = existing,
// r = result, u = displacements of the current model, k = a matrix
// assembled from the current model.
constexpr OperandKinds kindsOf(std::string_view letters) {
  // Value-initialisation sets each element to Operand::None, so positions without a letter read as
  // no operand. An empty string therefore gives a command with no operand kinds at all.
  OperandKinds k{};
  // Letter i describes operand i + 1, and element 0 stays None because operands count from 1. For
  // "eer", as in add, this gives k[1] = Existing, k[2] = Existing, k[3] = Result and k[4] = None.
  // The bound keeps the last write at k[4], the end of the array; letters after the fourth are not
  // looked at.
  for (size_t i = 0; i < letters.size() && i < kMaxOperands; ++i) {
    switch (letters[i]) {
      case 'a': k[i + 1] = Operand::Any; break;
      case 'e': k[i + 1] = Operand::Existing; break;
      case 'r': k[i + 1] = Operand::Result; break;
      // This kind and the next mark operands tied to the current FE model, unlike the plain kinds
      // above. The row for reactions has "ku", so operand 1 must be an assembled matrix and
      // operand 2 a displacement vector. A new command that reads results of the model needs one
      // of these letters, since 'e' asks only that the matrix exists.
      case 'u': k[i + 1] = Operand::Displacements; break;
      case 'k': k[i + 1] = Operand::FeMatrix; break;
      default: throw "unknown operand kind letter";  // a compile-time error in the table
    }
  }
  return k;
}

// The number of operands and the letters are given separately and are not compared here, so they
// have to be changed together. In the table the count equals the number of letters, except that a
// count of -1 (one operand, variable) goes with a single letter.
constexpr CommandEntry E(std::string_view w, uint8_t len, int8_t ops, uint8_t var, Handler h, C c,
                         uint16_t flags, std::string_view kinds) {
  // The values are matched to the fields of CommandEntry by position, so a field added or moved
  // there must be added or moved here too. For sub this stores len 3, operands 3 and variant 2
  // with cmdAddSub; add shares that handler and differs in its variant, 1.
  return CommandEntry{w, len, ops, var, h, c, flags, kindsOf(kinds)};
}
}  // namespace

// Word, significant length, matrix operands, variant, handler, result
// checked, flags, operand kinds.
constexpr std::array<CommandEntry, kCommandCount + 1> kCommandTable = {{
    E("", 0, 0, 0, nullptr, C::None, 0, ""),  // entry 0 is never used
    E("define", 6, 1, 0, cmdDefine, C::Yes, kStoresSlot1 | kFillsNewOperand, "r"),               // 1
    E("rename", 6, 0, 0, cmdRename, C::Yes, 0, ""),                           // 2
    E("delete", 6, 0, 0, cmdDeletePopulation, C::Yes, 0, ""),                 // 3
    E("population", 10, 0, 4, cmdDeletePopulation, C::Yes, 0, ""),            // 4
    E("transpose", 9, 2, 0, cmdTranspose, C::Yes, 0, "er"),                   // 5
    E("print", 5, 1, 0, cmdPrint, C::Yes, 0, "e"),                            // 6
    E("read", 4, 1, 1, cmdRead, C::Yes, 0, "a"),                              // 7
    E("duplicate", 9, 2, 0, cmdDuplicate, C::Yes, 0, "aa"),                   // 8
    E("add", 3, 3, 1, cmdAddSub, C::Yes, kAside, "eer"),                      // 9
    E("sub", 3, 3, 2, cmdAddSub, C::Yes, kAside, "eer"),                      // 10
    E("mult", 4, 3, 0, cmdMult, C::Yes, kAside, "eer"),                       // 11
    E("zero", 4, 2, 1, cmdZeroUnitScale, C::Yes, 0, "ar"),                    // 12
    E("unit", 4, 2, 2, cmdZeroUnitScale, C::Yes, 0, "ar"),                    // 13
    E("scale", 5, 2, 3, cmdZeroUnitScale, C::Yes, 0, "ar"),                   // 14
    E("type", 4, 0, 0, nullptr, C::None, 0, ""),                              // 15
    E("addsm", 5, 2, 1, cmdSubmatrix, C::Yes, 0, "aa"),                       // 16
    E("rmvsm", 5, 2, 2, cmdSubmatrix, C::Yes, 0, "aa"),                       // 17
    E("copysm", 6, 2, 3, cmdSubmatrix, C::Yes, 0, "aa"),                      // 18
    E("stosm", 5, 2, 4, cmdSubmatrix, C::Yes, 0, "aa"),                       // 19
    E("mask", 4, 0, 1, cmdMask, C::Yes, 0, ""),                               // 20
    E("symmetrych", 10, 1, 0, cmdSymmetryCheck, C::Yes, 0, "e"),              // 21
    E("beep", 4, 0, 0, cmdBeep, C::No, 0, ""),                                // 22
    E("errorcheck", 10, 0, 0, cmdErrorcheck, C::Yes, 0, ""),                  // 23
    E("autopause", 9, 0, 0, cmdAutopause, C::No, 0, ""),                      // 24
    E("deletefile", 10, 0, 0, cmdDeleteFile, C::Yes, 0, ""),                  // 25
    E("readfile", 8, -1, 1, cmdReadWriteFile, C::Yes, 0, "a"),                // 26
    E("writefile", 9, -1, 2, cmdReadWriteFile, C::Yes, 0, "a"),               // 27
    E("readfem", 7, 0, 5, cmdReadWriteFem, C::Yes, kAll, ""),                    // 28
    E("writefem", 8, 0, 6, cmdReadWriteFem, C::Yes, 0, ""),                   // 29
    E("newfiles", 8, 0, 0, cmdNewFiles, C::Yes, 0, ""),                       // 30
    E("partition", 9, -1, 0, cmdPartition, C::Yes, 0, "e"),                   // 31
    E("frequency", 9, 2, 0, cmdFrequency, C::Yes, 0, "er"),                   // 32
    E("normalize", 9, 3, 0, cmdNormalize, C::Yes, kAside, "eaa"),             // 33
    E("reciprocal", 10, 2, 0, cmdReciprocal, C::Yes, 0, "er"),                // 34
    E("rearrange", 9, 2, 0, nullptr, C::None, 0, "aa"),                       // 35
    E("fileinput", 9, 0, 1, cmdMode, C::No, 0, ""),                           // 36
    E("stepbystep", 10, 0, 2, cmdMode, C::No, 0, ""),                         // 37
    E("interactiv", 10, 0, 3, cmdMode, C::No, 0, ""),                         // 38
    E("mode", 4, 0, 0, cmdMode, C::No, 0, ""),                                // 39
    E("time", 4, 0, 0, cmdTime, C::No, 0, ""),                                // 40
    E("help", 4, 0, 0, cmdHelp, C::No, 0, ""),                                // 41
    E("reviewinpu", 10, 0, 5, cmdReview, C::No, 0, ""),                       // 42
    E("reviewoutp", 10, 0, 4, cmdReview, C::No, 0, ""),                       // 43
    E("reviewfile", 10, 0, 3, cmdReview, C::No, 0, ""),                       // 44
    E("census", 6, 0, 0, cmdCensus, C::No, 0, ""),                            // 45
    E("stop", 4, 0, 0, nullptr, C::None, kEndsRun, ""),                       // 46
    E("dosoperati", 10, 0, 0, cmdDosOperations, C::No, 0, ""),                // 47
    E("resume", 6, 0, 0, nullptr, C::None, 0, ""),                            // 48
    E("skip", 4, 0, 0, cmdSkip, C::None, 0, ""),                              // 49
    E("warn", 4, 0, 0, nullptr, C::None, 0, ""),                              // 50
    E("decomposit", 10, 2, 1, cmdDecomposition, C::Yes, 0, "er"),             // 51
    E("invert", 6, 2, 2, cmdDecomposition, C::Yes, 0, "er"),                  // 52
    E("determinan", 10, 1, 4, cmdDecomposition, C::Yes, 0, "e"),              // 53
    E("solve", 5, 3, 3, cmdSolve, C::Yes, kAside, "ere"),                     // 54
    E("femsolve", 8, 3, 7, cmdFemsolve, C::Yes, kAside, "kre"),               // 55
    E("factor", 6, 2, 1, cmdFactor, C::Yes, 0, "er"),                         // 56
    E("", 0, 3, 1, cmdBlankLine, C::None, kAside, "aaa"),                     // 57
    E("eigen", 5, 3, 1, cmdEigen, C::Yes, kAside, "err"),                     // 58
    E("", 0, 3, 1, cmdEigen, C::Yes, kAside, "err"),                          // 59
    E("resetvelor", 10, 0, 6, cmdModelReset, C::Yes, kAll, ""),                  // 60
    E("bar2", 4, 0, 1, cmdElement, C::Yes, kFe | kS, ""),                          // 61
    E("bar3", 4, 0, 2, cmdElement, C::Yes, kFe | kS, ""),                          // 62
    E("beam2", 5, 0, 3, cmdElement, C::Yes, kFe | kS, ""),                         // 63
    E("beam3", 5, 0, 4, cmdElement, C::Yes, kFe | kS, ""),                         // 64
    E("axial2", 6, 0, 5, cmdElement, C::Yes, kFe | kS, ""),                        // 65
    E("axial3", 6, 0, 6, cmdElement, C::Yes, kFe | kS, ""),                        // 66
    E("pspring", 7, 0, 7, cmdSpringMass, C::Yes, kFe | kS, ""),                    // 67
    E("pmass", 5, 0, 8, cmdSpringMass, C::Yes, kFe | kM, ""),                      // 68
    E("material", 8, 0, 0, cmdMaterial, C::Yes, kFe | kS, ""),                     // 69
    E("geopropert", 10, 0, 0, cmdGeoProperty, C::Yes, kFe | kS, ""),               // 70
    E("nodepoint", 9, 0, 0, cmdNodepoint, C::Yes, kFe | kS, ""),                   // 71
    E("dbc", 3, 0, 1, cmdBoundary, C::Yes, kFe | kL, ""),                          // 72
    E("rbc", 3, 0, 2, cmdBoundary, C::Yes, kFe | kL, ""),                          // 73
    E("f", 1, 0, 1, cmdNodalLoad, C::Yes, kFe | kL, ""),                           // 74
    E("m", 1, 0, 2, cmdNodalLoad, C::Yes, kFe | kL, ""),                           // 75
    E("femassembl", 10, 0, 0, cmdFemAssemble, C::Yes, kFe, ""),               // 76
    E("setdof", 6, 0, 0, cmdSetdof, C::Yes, kFe, ""),                         // 77
    E("vector", 6, 0, 0, cmdVector, C::Yes, kFe, ""),                         // 78
    E("setbc", 5, 0, 0, cmdSetbc, C::Yes, kFe, ""),                           // 79
    E("femprint", 8, 0, 0, cmdFemPrint, C::No, kFe, ""),                      // 80
    E("_", 1, 0, 0, cmdUnderscore, C::Yes, kFe | kS, ""),                          // 81
    E("rigidbody", 9, 0, 1, cmdRigidMptc, C::Yes, kFe | kS, ""),                   // 82
    E("mptc", 4, 0, 2, cmdRigidMptc, C::Yes, kFe | kS, ""),                        // 83
    E("sptc", 4, 0, 0, cmdSptc, C::Yes, kFe | kS, ""),                             // 84
    E("rotatexyz", 9, 0, 0, cmdRotateXyz, C::Yes, kFe | kS | kL, ""),                   // 85
    E("memberforc", 10, 1, 0, cmdMemberForces, C::No, kFe, "u"),              // 86
    E("revisefem", 9, 1, 0, cmdReviseFem, C::Yes, kFe, "k"),                  // 87
    E("_addfem", 7, 0, 0, cmdAddFem, C::Yes, kFe, ""),                        // 88
    E("printdispl", 10, 2, 0, cmdPrintDispl, C::Yes, kFe, "ua"),              // 89
    E("reactions", 9, 2, 0, cmdReactions, C::Yes, kFe, "ku"),                 // 90
    E("orderdof", 8, 0, 1, cmdModelReset, C::Yes, kFe | kS, ""),                   // 91
    E("", 0, 0, 0, cmdModelReset, C::Yes, kFe | kS, ""),                           // 92
    E("newforce", 8, 0, 3, cmdModelReset, C::Yes, kFe | kL, ""),                   // 93
    E("newbc", 5, 0, 4, cmdModelReset, C::Yes, kFe | kL, ""),                      // 94
    E("ndspace", 7, 0, 5, cmdModelReset, C::Yes, kFe, ""),                    // 95 (notes its own change)
    E("ef", 2, 0, 1, cmdEndLoad, C::Yes, kFe | kL, ""),                            // 96
    E("em", 2, 0, 2, cmdEndLoad, C::Yes, kFe | kL, ""),                            // 97
    E("", 0, 0, 0, nullptr, C::None, kFe, ""),                                // 98
    E("plotgroup", 9, 0, 0, cmdPlotGroup, C::Yes, kFe, ""),                   // 99
    E("plot", 4, 0, 0, cmdPlot, C::Yes, kFe | kOwnsScreen, ""),               // 100
    // Beyond the specified hundred: member loads, their diagrams and the
    // equilibrium check; diagram and balance read a displacement vector.
    E("mload", 5, 0, 0, cmdMemberLoad, C::Yes, kFe | kL, ""),                 // 101
    E("diagram", 7, 1, 0, cmdDiagram, C::Yes, kFe, "u"),                      // 102
    E("balance", 7, 1, 0, cmdBalance, C::Yes, kFe, "u"),                      // 103
    // The model and one load case of a displacement vector, into a file
    // for scripts, spreadsheets and ParaView.
    E("export", 6, 1, 0, cmdExport, C::Yes, kFe, "u"),                        // 104
}};
// An entry added without raising kCommandCount does not compile; one
// counted but not written would be an empty last entry.
static_assert(kCommandTable[kCommandCount].len > 0, "the last command-table entry has no word");

// The pointers follow the member order of UpperLayerCalls. The compiler catches a wrong order only
// where the signatures differ: syncFeModel and resetModel have the same type, as do locateFeModel
// and errorMenu, so exchanging either pair would still compile and call the wrong function.
// constinit makes the compiler reject an initialiser that is not constant, so the pointers are in
// place before any dynamic initialisation runs.
constinit const UpperLayerCalls kUpperLayers = {feModelSync,       locateFeModel,
                                                 resetVelor,        errorMenu,
                                                 tellCommandOutput, provenance::checkOperands,
                                                 provenance::noteCommand};

// A linear scan in which an entry must pass four tests: first character, minimum length, equal
// significant part, and no surplus letters. The comparison is exact as to case, so the word and
// firstColumn must both be lower case already.
int matchCommand(std::string_view typed, char firstColumn) {
  // Entries hold at most 10 characters, so the full spelling of a longer word matches only after
  // this cut: "interactive" becomes "interactiv", entry 38. Letters after the tenth do not count,
  // so "populations" also finds entry 4, population.
  if (typed.size() > 10) typed = typed.substr(0, 10);
  // The scan starts at 1 because entry 0 has an empty word as well: it would match a blank line
  // first and return 0, which means that nothing matched.
  for (int i = 1; i <= kCommandCount; ++i) {
    const CommandEntry& e = kCommandTable[i];
    // The first character is compared with column 1 of the line, so a blank
    // entry (length 0, empty word) matches only a line that begins with a
    // blank, whose typed word is empty.
    char first = e.word.empty() ? ' ' : e.word[0];
    if (first != firstColumn) continue;
    // Abbreviations are refused here: "trans" has 5 characters and transpose needs 9. An entry of
    // length 0 passes with any word and is decided by the tests below.
    if (typed.size() < e.len) continue;
    // The typed word must equal the significant part, with blank padding of
    // the shorter: beyond the significant length only a cut word (10
    // characters) may go on.
    std::string_view sig = e.word.substr(0, e.len);
    if (typed.substr(0, e.len) != sig) continue;
    // Without this test a short word would capture longer ones that begin with it. "addsm" agrees
    // with add in its first 3 letters, but 5 > 3 passes over entry 9 and the scan goes on to entry
    // 16; in the same way "mptc" gets past m (75) to reach 83. It also keeps a blank entry from
    // accepting a word that is not empty.
    if (typed.size() > e.len && e.len < 10) continue;
    // The first match wins, which matters for the blank entries: 57 takes an empty word on a line
    // that begins with a blank, so 59, 92 and 98 are not returned from here. A number returned
    // does not promise a handler: type, rearrange, stop, resume and warn are recognised although
    // their handler is nullptr, so a caller must check the pointer before calling through it.
    return i;
  }
  // 0 cannot be confused with a command, because the scan never tries entry 0. It is still a valid
  // index into the table, so a caller has to test for it rather than rely on the lookup failing.
  return 0;
}

}  // namespace velor
