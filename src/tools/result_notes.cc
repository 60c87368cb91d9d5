/*
 * Decides what the command window says once a command has ended. The caller notes the print file's
 * line count and offset before the command runs; tellCommandOutput takes the difference
 * afterwards. A femsolve gets the line built by femsolveSummary, a command in the print-only list
 * gets a count of its lines, and other commands get nothing. The offset is left in the session's
 * tools, where the review of the print file picks it up as its opening place.
 */
#include "tools/result_notes.h"

#include <cmath>
#include <string>
#include <string_view>

#include "console/terminal_console.h"
#include "core/command_table.h"
#include "core/format.h"
#include "core/session.h"
#include "fem/reports.h"
#include "matrix/library.h"
#include "solvers/solver_operands.h"

namespace velor {

namespace {

// The commands whose results are written to the print file alone.
constexpr std::string_view kPrintOnly[] = {"print", "printdispl", "reactions", "memberforc", "femprint"};

// The range check must come before the table is indexed. Words are compared whole, so the list has
// to spell them just as the command table does.
bool printsOnly(int cmdNumber) {
  if (cmdNumber < 1 || cmdNumber > kCommandCount) return false;
  const std::string_view word = kCommandTable[cmdNumber].word;
  for (std::string_view w : kPrintOnly)
    if (w == word) return true;
  return false;
}

bool isFemsolve(int cmdNumber) {
  return cmdNumber >= 1 && cmdNumber <= kCommandCount && kCommandTable[cmdNumber].word == "femsolve";
}

}  // namespace

// Searches the matrix named by the command's second argument. The result is empty when that matrix
// is not found, cannot be copied or has fewer rows than there are equations; the caller then shows
// nothing.
std::string femsolveSummary(Session& s) {
  const ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  const int u = findMatrixNamed(lib, lib.argName[2].trimmed());
  solvers::OperandCopy d;
  if (u <= 0 || !solvers::copyMatrix(s, u, 2, d) || d.rows < s.fe.nfem()) return {};
  // Translations first: a rotation is in other units and is the largest
  // only where nothing moves.
  static constexpr std::string_view kDofNames[8] = {"", "dx", "dy", "dz", "rx", "ry", "rz", "w"};
  // Keeps its sign while sizes are compared: after -0.5, a later 0.5 does not replace it, so the
  // first of equals is told.
  float largest = 0.0f;
  int node = 0, dof = 0, loadCase = 0;
  for (int pass = 0; pass < 2 && largest == 0.0f; ++pass) {
    // Each column is one load case, stored one after another: with 12 rows, load case 2 starts at
    // value 12.
    for (int col = 0; col < std::max(d.cols, 1); ++col) {
      NodalDisplacements g;
      if (gatherDisplacements(s, d.values.data() + static_cast<size_t>(col) * d.rows, d.rows, g)) return {};
      for (int n = 1; n <= g.nodes; ++n)
        for (int j = pass == 0 ? 1 : 4; j <= (pass == 0 ? 3 : 7); ++j)
          if (g.used[j] && std::fabs(g.value[n][j]) > std::fabs(largest)) {
            largest = g.value[n][j];
            node = g.number[n];
            dof = j;
            loadCase = col + 1;
          }
    }
  }
  (void)c;
  // Node and DOF are still 0 here, so there is no place to name.
  if (largest == 0.0f) return fmt::format("(' femsolve: ',I0,' equations solved; every displacement is zero.')", s.fe.nfem());
  std::string line = fmt::format("(' femsolve: ',I0,' equations solved; largest displacement ',1PE11.4,', ',A,' at node ',I0)",
                                 s.fe.nfem(), largest, kDofNames[dof], node);
  if (d.cols > 1) line += fmt::format("(' (load case ',I0,')')", loadCase);
  return line + ".";
}

void tellCommandOutput(Session& s, long linesBefore, long offsetBefore, int result) {
  Console& con = s.screen.con;
  if (con.headless() || result != 0) return;
  const int cmd = s.ctl.cmdNumber;
  if (isFemsolve(cmd)) {
    const std::string line = femsolveSummary(s);
    if (!line.empty()) showText(s, line);
    return;
  }
  if (!printsOnly(cmd)) return;
  const long lines = s.files.print.lines() - linesBefore;
  // Nothing was written, so the offset of the earlier output stays in force.
  if (lines <= 0) return;
  s.tools.newestOutput = offsetBefore;
  // The line console has no PgUp at its prompt: the command is the way.
  const bool pageUp = dynamic_cast<TerminalConsole*>(&con) != nullptr;
  std::string name = s.ctl.printName.str();
  // Keeps the end of a long name: of 40 characters, the last 30.
  if (name.size() > 30) name = name.substr(name.size() - 30);
  showText(s, fmt::format("(1X,I0,A,A,A)", lines, lines == 1 ? " line went to " : " lines went to ", name,
                          pageUp ? "; PgUp (or reviewoutput) shows them." : "; reviewoutput shows them."));
}

}  // namespace velor
