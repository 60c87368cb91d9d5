// What a student draws by hand beside the wire frame: supports from each
// node's prescribed DOFs (fixed, pinned, roller, rotation only), springs,
// prescribed displacements, loads as arrows and arcs scaled to the largest,
// end loads on their members, and reactions with their values.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "graphics/vector_picture.h"

namespace velor {

struct Session;

// What the drawing needs of the view: where a point of the model (centred
// coordinates) lands in the plot window (view pixels), the model's centred
// node coordinates and which nodes are defined, the nodes each node is
// joined to by an element, and the model radius.
struct PlotScene {
  int nodes = 0;
  std::vector<std::array<double, 3>> x;  // 1-based
  std::vector<bool> defined;
  std::vector<std::vector<int>> neighbours;
  double rho = 1.0;
  std::array<double, 3> towardEye{0, 0, 1};  // global direction out of the screen
  // The plot window (view pixels, corners included): text is kept inside.
  double left = -267, top = -230, right = 266, bottom = 230;
  std::function<PicturePoint(const std::array<double, 3>&)> project;
};

// The model's supports, springs, loads and end loads, gathered once.
struct PlotSymbols {
  struct Support {
    int node = 0;
    std::array<bool, 7> given{};    // DOF 1..6 prescribed
    std::array<float, 7> value{};   // the prescribed values
  };
  struct Spring {
    int node = 0, other = 0;        // other 0: to the ground
    std::array<float, 7> k{};
  };
  struct Load {
    int node = 0;
    std::array<double, 3> force{}, moment{};  // global
  };
  // An end load as the loads it puts on its member's end node (global
  // axes), drawn a little inside the member from that end.
  struct EndLoad {
    int node = 0, towards = 0;      // the end's node and the other end's
    std::array<double, 3> force{}, moment{};
  };
  uint8_t spaceMask = 0;            // DOF bits of the space (0x80 >> d)
  std::vector<Support> supports;
  std::vector<Spring> springs;
  std::vector<Load> loads;
  std::vector<EndLoad> endLoads;
  // Reactions by node (DOF 1..6), when a displacement matrix gave them.
  std::vector<std::array<float, 7>> reactions;
  std::vector<std::array<bool, 7>> hasReaction;
};

PlotSymbols gatherPlotSymbols(Session& s);

// The colours of the symbols (text colours of the 16).
namespace plotColour {
constexpr int kSupport = 10, kLoad = 12, kReaction = 13, kNodeNumber = 11, kElementNumber = 6, kGroup = 9;
}  // namespace plotColour

void drawSupports(PlotPen& pen, const PlotScene& scene, const PlotSymbols& sym);
void drawLoads(PlotPen& pen, const PlotScene& scene, const PlotSymbols& sym);
void drawReactions(PlotPen& pen, const PlotScene& scene, const PlotSymbols& sym);

// An arrow from tail to tip (view pixels) with a head of two barbs.
void drawArrow(PlotPen& pen, PicturePoint tail, PicturePoint tip);

}  // namespace velor
