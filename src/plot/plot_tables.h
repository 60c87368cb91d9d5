// The texts the plot view shows in its data panel, formatted once when the
// view opens: for every nodepoint its coordinates, equation numbers,
// displacements, loads, load vector and reactions; for every element (and
// plot group) its material and property, node displacements, member end
// forces and end loads.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace velor {

struct Session;

// Placeholders of the panel cells.
namespace cellText {
constexpr const char* kAbsent = "      ......";       // no such value (no nodal load)
constexpr const char* kNotComputed = " ...........";  // no displacement matrix named
constexpr const char* kNoEquation = "  ..........";   // the DOF has no equation
constexpr const char* kSlave = " slave dof..";        // a constraint slave's DOF
constexpr const char* kNotDefined = " not defined";
}  // namespace cellText

// A displacement column for the tables: values of the free equations first
// (rows = nfem or mfem), or none.
struct DisplacementColumn {
  const float* values = nullptr;
  int rows = 0;
};

struct PlotPanels {
  // Lines of 12 characters: [internal node 1..nodes], [plot element 1..n]
  // (the model's elements, then the plot groups).
  std::vector<std::vector<std::string>> node;
  std::vector<std::vector<std::string>> element;
};

// Lines of one panel page.
constexpr int kPanelPageLines = 23;

// The reactions of the column by node and DOF 1..6 (K u - F at the
// constrained equations, as the node panel shows them); false when they
// cannot be had (no numbering, a column of another size, an element that
// cannot be built).  `given` marks the DOFs that have a reaction.
bool reactionsByNode(Session& s, const DisplacementColumn& d, std::vector<std::array<float, 7>>& value,
                     std::vector<std::array<bool, 7>>& given);

// Builds every panel.  Reads the model only.
void buildPanels(Session& s, const DisplacementColumn& d, PlotPanels& out);

}  // namespace velor
