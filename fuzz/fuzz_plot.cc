// Fuzz target: the plot view over random small models.  The bytes before
// the first NUL choose a model (nodepoints at ordinary, coincident, huge or
// tiny places, elements that name nodes never defined, plot groups in both
// argument forms, sometimes a solved displacement vector), then plot lines
// with or without a displacement matrix (solved, of the wrong shape,
// absent) and with ordinary, huge or wrapped angles, mixed with writefem,
// readfem, resetvelor, newfiles and more model lines.  The bytes after the
// NUL are the keys, one byte a key of every state of the view (views,
// orientation answers, stepping, finding, scrolling, the deformed shape,
// W); without a NUL the rest of the first part is used.  After every plot
// the model block is as it was apart from the three angles, the angles are
// finite and within one turn, the lookup maps agree with the tables and
// the text screen is back cell for cell; angles survive writefem/readfem;
// resetvelor and newfiles leave no plot group.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/session.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "plot/plot_groups.h"
#include "support/checks.h"
#include "support/generate.h"
#include "support/whole_run.h"

namespace {

using namespace velor;
using velor::fuzz::Bytes;
using velor::fuzz::require;

const char* const kCoords[] = {"0.0", "1.0", "-2.5", "10.0", "3.0", "1.0E-6", "1.0E6", "1.0E30", "-3.0E38", "0.5"};
const char* const kTypes[] = {"bar2", "beam2", "bar3", "beam3", "axial2", "axial3"};
const char* const kNames[] = {"", "U", "K", "W", "Q", "F", "Kaa"};
const char* const kAngles[] = {"30.0", "0", "-45.5", "720", "1.0E30", "-3.0E38", "32767", "7", "abc", "1.0E-30"};
// One key of the view a line; the numbers answer the orientation prompt.
const char* const kKeys[] = {
    "X",      "Z",      "Y",       "T",     "O",      "E",      "N",       "S",       "F",   "D",
    "V",      "U",      "<",       ">",     "C",      "W",      "Q",       "<Esc>",   "P",   "-",
    "=",      "<Up>",   "<Down>",  "<Left>", "<Right>", "<Home>", "<End>", "<PgUp>", "<PgDn>", "",
    "30",     "1.0E30", "abc",     "-45.5", "99999999999", "1e", ".",    "<Up>",    "<Right>", "X",
};

std::string pick(Bytes& b, const char* const* table, size_t n) { return table[b.next() % n]; }
template <size_t N>
std::string pick(Bytes& b, const char* const (&table)[N]) {
  return pick(b, table, N);
}

std::string nodeNumber(Bytes& b, int upTo = 10) { return std::to_string(1 + b.next() % upTo); }

// Nodepoints and elements.  A model that is to be solved gets distinct
// nodepoints joined in a chain of beams (so that its assembly and solution
// succeed and the keys reach the view); the others may have coincident,
// huge or tiny coordinates, no nodepoints at all, and elements over nodes
// never defined.
std::string modelLines(Bytes& b, int space, bool solved) {
  std::string text;
  const int nodes = solved ? 3 + b.next() % 6 : b.next() % 9;
  const bool onePoint = !solved && b.next() % 8 == 1;
  for (int n = 1; n <= nodes; ++n) {
    text += "nodepoint " + std::to_string(n);
    const int xyz[3] = {n % 3, n / 2, n % 2};
    for (int c = 0; c < (space >= 3 ? 3 : 2); ++c) {
      if (onePoint) {
        text += " 2.0";
      } else if (!solved && b.next() % 4 == 1) {
        text += " " + pick(b, kCoords);
      } else {
        text += " " + std::to_string(xyz[c]) + ".0";
      }
    }
    text += "\n";
  }
  text += "material 1 2.0E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\n";
  int e = 0;
  if (solved)
    for (int n = 1; n < nodes; ++n)
      text += "beam2 " + std::to_string(++e) + " 1 1 " + std::to_string(n) + " " + std::to_string(n + 1) + "\n";
  const int more = b.next() % 6;
  for (int k = 0; k < more; ++k) {
    const std::string type = solved ? "beam2" : pick(b, kTypes);
    const int mat = !solved && b.next() % 5 == 1 ? 2 : 1;  // a material never defined now and then
    std::string first = nodeNumber(b, solved ? nodes : 10), second = nodeNumber(b, solved ? nodes : 10);
    if (solved && first == second) continue;
    text += type + " " + std::to_string(++e) + " " + std::to_string(mat) + " 1 " + first + " " + second;
    if (type.back() == '3') text += " " + nodeNumber(b, 10);
    text += "\n";
  }
  if (solved) {
    // Fixed at node 1, loads at nodes 2 and 3: the femsolve below succeeds.
    text += "dbc 1 0.0 0.0 0.0\nrbc 1 0.0 0.0 0.0\nf 2 1.0 -10.0 2.0\nm 3 0.0 0.0 5.0\n";
    text += "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n";
  }
  return text;
}

std::string plotGroupLine(Bytes& b) {
  std::string text = "plotgroup";
  const int form = b.next() % 3;
  const int count = b.next() % 13;
  if (form == 1) text += " #" + std::to_string(b.next() % 70);
  if (form == 2) text += " i " + std::to_string(b.next() % 70) + " n";
  for (int k = 0; k < count; ++k) text += " " + (form == 0 && k == 0 ? std::to_string(b.next() % 70) : nodeNumber(b));
  return text + "\n";
}

std::string plotLine(Bytes& b) {
  std::string text = "plot";
  const std::string name = pick(b, kNames);
  if (!name.empty()) text += " " + name;
  const int angles = b.next() % 4;
  for (int k = 0; k < angles; ++k) text += " " + pick(b, kAngles);
  return text + "\n";
}

// What the view must leave as it found it, taken when the display is made
// (after the plot line's messages and angles, before the view starts).
struct Before {
  bool taken = false;
  std::vector<unsigned char> block;
  std::vector<Cell> cells;
  int top = 0, left = 0, bottom = 0, right = 0, row = 0, col = 0, fg = 0, bg = 0;
};

struct Watch {
  Before before;
  bool fileAngles = false;
  std::array<float, 3> written{};
};

void takeBefore(Session& s, Before& b) {
  FeModel m(s);
  b.block.assign(m.bytes(), m.bytes() + blk::kBlockBytes);
  Console& con = s.screen.con;
  con.settle();
  b.cells.clear();
  for (int r = 1; r <= kMaxScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) b.cells.push_back(con.cell(r, c));
  b.top = con.windowTop(), b.left = con.windowLeft(), b.bottom = con.windowBottom(), b.right = con.windowRight();
  b.row = con.positionRow(), b.col = con.positionCol(), b.fg = con.textColor(), b.bg = con.background();
  b.taken = true;
}

std::array<float, 3> anglesOf(Session& s) {
  FeModel m(s);
  return {plotAngle(m, 1), plotAngle(m, 2), plotAngle(m, 3)};
}

void checkAfterPlot(Session& s, Before& b) {
  if (!b.taken) return;
  b.taken = false;
  FeModel m(s);
  const unsigned char* now = m.bytes();
  constexpr int anglesAt = plotblk::Angles::offset, anglesEnd = plotblk::Angles::end;
  for (int k = 0; k < blk::kBlockBytes; ++k)
    if ((k < anglesAt || k >= anglesEnd) && now[k] != b.block[static_cast<size_t>(k)])
      require(false, "the plot view changed the model block at byte " + std::to_string(k));
  for (float a : anglesOf(s)) require(std::isfinite(a) && std::fabs(a) <= 6.2832f, "an angle outside one turn");
  Console& con = s.screen.con;
  con.settle();
  size_t at = 0;
  for (int r = 1; r <= kMaxScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c, ++at) {
      const Cell& x = con.cell(r, c);
      const Cell& y = b.cells[at];
      if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg)
        require(false, "the text screen differs after plot at row " + std::to_string(r) + " column " +
                           std::to_string(c));
    }
  require(con.windowTop() == b.top && con.windowLeft() == b.left && con.windowBottom() == b.bottom &&
              con.windowRight() == b.right,
          "the text window differs after plot");
  require(con.positionRow() == b.row && con.positionCol() == b.col && con.textColor() == b.fg &&
              con.background() == b.bg,
          "the text position or colours differ after plot");
  velor::fuzz::requireModelConsistent(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  auto [choices, keyBytes, hasKeys] = splitAtNul(data, size);
  Bytes b(choices);
  const bool solved = b.next() % 2 == 1;
  const int space = solved ? 3 : 2 + b.next() % 3;
  RunInput run;
  std::string& text = run.commandFile;
  text = "ndspace " + std::to_string(space) + "\n" + modelLines(b, space, solved);
  if (b.next() % 3 == 1) text += "define W (" + std::to_string(1 + b.next() % 30) + ",2) 1.0\n";
  for (int line = 0; line < 12 && !b.done(); ++line) {
    switch (b.next() % 10) {
      case 0:
      case 1:
        text += plotGroupLine(b);
        break;
      case 2:
        text += "writefem p.fem\n";
        break;
      case 3:
        text += "readfem p.fem\n";
        break;
      case 4:
        text += b.next() % 4 == 0 ? "resetvelor\n" : "nodepoint " + nodeNumber(b) + " " + pick(b, kCoords) + " 1.0 1.0\n";
        break;
      case 5:
        if (b.next() % 4 == 0) {
          text += "newfiles next.dat\n";
        } else {
          text += plotLine(b);
        }
        break;
      default:
        text += plotLine(b);
        break;
    }
  }
  text += plotLine(b);
  // The second command file: a fresh model after newfiles.
  run.files.emplace_back("next.dat", "ndspace 3\nnodepoint 1 0.0 0.0 0.0\nnodepoint 2 1.0 1.0 1.0\n"
                                     "bar2 1 1 1 1 2\nplotgroup 3 1 2 1\nplot\nstop\n");

  Bytes keys(hasKeys ? keyBytes : choices);
  for (int k = 0; k < 300 && !keys.done(); ++k) run.keys += pick(keys, kKeys) + "\n";

  auto watch = std::make_shared<Watch>();
  runWhole(
      run,
      [](Session& s) {
        requireLibraryConsistent(s);
        requireModelConsistent(s);
      },
      [watch](Session& s, int result) {
        if (!s.plot.makeDisplay) {
          s.plot.makeDisplay = [watch](Session& s2) -> std::unique_ptr<PlotDisplay> {
            takeBefore(s2, watch->before);
            return std::make_unique<KeysOnlyDisplay>(s2.screen.con);
          };
        }
        const std::string_view word = kCommandTable[s.ctl.cmdNumber].word;
        if (word == "plot") {
          if (result == 0) checkAfterPlot(s, watch->before);
          watch->before.taken = false;
        } else if (word == "writefem" && result == 0 && locateFeModel(s) != 0) {
          watch->written = anglesOf(s);
          watch->fileAngles = true;
        } else if (word == "readfem" && result == 0 && watch->fileAngles) {
          const std::array<float, 3> now = anglesOf(s);
          require(std::memcmp(now.data(), watch->written.data(), sizeof now) == 0,
                  "the angles did not survive writefem/readfem");
        } else if ((word == "resetvelor" || word == "newfiles") && result == 0) {
          require(s.fe.plotGroupCount() == 0, "plot groups left after " + std::string(word));
          watch->fileAngles = false;
        }
      });
  return 0;
}
