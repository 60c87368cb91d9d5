// The files of `export`: a model and one load case's results, in user
// numbers, as JSON, CSV or VTK XML (an unstructured grid for ParaView).
// The writers take plain data, so that what they write does not depend on
// how the results were computed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velor {

struct ExportNode {
  int number = 0;
  std::array<float, 3> xyz{};
  std::array<float, 7> displacement{};  // by DOF 1..6 (global axes, or the node's own)
  std::array<float, 7> globalDisplacement{};  // the same turned to global axes (what the VTU warps by)
  bool supported = false;               // some DOF is prescribed: the reactions below exist
  std::array<float, 7> reaction{};      // by DOF 1..6, global axes
};

// A point along a member where its internal forces are known.
struct ExportStation {
  float x = 0.0f;                   // distance from the first node
  std::array<float, 3> xyz{};       // its place
  std::array<float, 3> translation{};  // displacement there (global axes)
  std::array<float, 3> rotation{};
  std::array<float, 6> force{};     // N, Vy, Vz, T, My, Mz in member axes
};

struct ExportElement {
  int number = 0;
  std::string type;                  // bar2, beam2 ... as the command word
  std::vector<int> nodes;            // user numbers, by position
  std::vector<std::array<float, 7>> endForces;  // per position, by DOF 1..6, member axes
  std::vector<ExportStation> stations;          // first node to last; empty: none known
};

struct ExportModel {
  std::string space;                 // "1-D", "2-D", "3-D", "grid"
  std::vector<int> dofs;             // the space's DOFs (1..6) in printdispl's order
  std::vector<int> forceDofs;        // the DOFs memberforc reports (1..6)
  std::vector<int> stationForces;    // which of N, Vy, Vz, T, My, Mz (1..6) the space has
  std::vector<ExportNode> nodes;
  std::vector<ExportElement> elements;
};

enum class ExportFormat { None, Json, Csv, Vtu };

// The format a file name's extension picks (case does not matter).
ExportFormat exportFormatOf(std::string_view fileName);

std::string writeExportJson(const ExportModel& m);
std::string writeExportCsv(const ExportModel& m);
std::string writeExportVtu(const ExportModel& m);

// A float as the shortest text that reads back to the same float.
std::string exactFloat(float v);

// Names of DOF j (1..6): displacements, member end forces, diagram forces.
std::string_view displacementName(int dof);
std::string_view endForceName(int dof);
std::string_view stationForceName(int k);

}  // namespace velor
