/*
 * Turns the displacement vector of one load case into a results file. cmdExport checks the
 * command, gatherExport derives member forces and support reactions from the displacements and
 * fills an ExportModel, and one of three writers turns that model into a single string, which then
 * goes to disk. The writers read nothing but the ExportModel. DOF and component numbers run from 1
 * to 6 and index arrays whose slot 0 is unused, except station forces, which are stored from 0. A
 * value that is not finite becomes null in JSON, an empty field in CSV and 0 in VTU.
 */
#include "fem/result_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/session.h"
#include "core/text.h"
#include "fem/analysis_support.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/member_load_commands.h"
#include "fem/provenance.h"
#include "fem/reports.h"
#include "matrix/file_ops.h"

namespace velor {

namespace {
// Slot 0 is a filler in each of these tables, so that a DOF or component number from 1 to 6 is the
// index itself.
constexpr std::string_view kDisplacementNames[] = {"", "dx", "dy", "dz", "rx", "ry", "rz"};
constexpr std::string_view kEndForceNames[] = {"", "Fx", "Fy", "Fz", "Mx", "My", "Mz"};
constexpr std::string_view kReactionNames[] = {"", "Rx", "Ry", "Rz", "RMx", "RMy", "RMz"};
constexpr std::string_view kStationNames[] = {"", "N", "Vy", "Vz", "T", "My", "Mz"};

// JSON has no infinity or NaN: such a value is written as null.
std::string jsonNumber(float v) { return std::isfinite(v) ? exactFloat(v) : "null"; }

// Picks entries by number, in the order of `which`: with {1, 2, 6} it writes values[1], values[2]
// and values[6]. There is no bounds check, so each number must be a valid index of `values`.
template <class Values>
std::string jsonList(const Values& values, const std::vector<int>& which) {
  std::string out = "[";
  for (size_t k = 0; k < which.size(); ++k) {
    if (k) out += ", ";
    out += jsonNumber(values[which[k]]);
  }
  return out + "]";
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // The cast matters where char is signed: a byte of a UTF-8 sequence would be negative, compare
    // below 32 and be dropped. Control characters are left out, since JSON does not allow them raw
    // in a string.
    if (static_cast<unsigned char>(c) < 32) continue;
    out += c;
  }
  return out + "\"";
}

std::string jsonNames(const std::vector<int>& which, const std::string_view* names) {
  std::string out = "[";
  for (size_t k = 0; k < which.size(); ++k) {
    if (k) out += ", ";
    out += jsonString(names[which[k]]);
  }
  return out + "]";
}

// A CSV field: a number, or empty where a value does not exist.
std::string csvNumber(float v) { return std::isfinite(v) ? exactFloat(v) : ""; }
}  // namespace

// With no format or precision given, to_chars writes the shortest digits that read back to the
// same float, whatever the locale, and 32 bytes are ample for that. It would write infinity and
// NaN as words, so the number helpers in this file test for them first.
std::string exactFloat(float v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string_view displacementName(int dof) { return dof >= 1 && dof <= 6 ? kDisplacementNames[dof] : ""; }
std::string_view endForceName(int dof) { return dof >= 1 && dof <= 6 ? kEndForceNames[dof] : ""; }
std::string_view stationForceName(int k) { return k >= 1 && k <= 6 ? kStationNames[k] : ""; }

// Only the text after the last dot counts: "dir.x/b.vtu" gives "vtu", while "dir.json/b" gives
// "json/b", which matches nothing. A name that ends in a dot has an empty extension and also
// yields None.
ExportFormat exportFormatOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return ExportFormat::None;
  const std::string ext = lowered(fileName.substr(dot + 1));
  if (ext == "json") return ExportFormat::Json;
  if (ext == "csv") return ExportFormat::Csv;
  if (ext == "vtu") return ExportFormat::Vtu;
  return ExportFormat::None;
}

// --- JSON ----------------------------------------------------------------

std::string writeExportJson(const ExportModel& m) {
  std::string out = "{\n";
  out += "  \"space\": " + jsonString(m.space) + ",\n";
  out += "  \"dofs\": " + jsonNames(m.dofs, kDisplacementNames) + ",\n";
  out += "  \"end_force_components\": " + jsonNames(m.forceDofs, kEndForceNames) + ",\n";
  out += "  \"station_components\": " + jsonNames(m.stationForces, kStationNames) + ",\n";
  out += "  \"nodes\": [";
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const ExportNode& n = m.nodes[i];
    // The comma goes before each item but the first, because JSON does not allow one after the
    // last.
    out += i ? ",\n    " : "\n    ";
    out += "{\"number\": " + std::to_string(n.number);
    out += ", \"coordinates\": [" + jsonNumber(n.xyz[0]) + ", " + jsonNumber(n.xyz[1]) + ", " +
           jsonNumber(n.xyz[2]) + "]";
    out += ", \"displacements\": " + jsonList(n.displacement, m.dofs);
    // An unsupported node gets null instead of a list of zeros, so a reader can tell "no support"
    // from "a support that carries nothing".
    out += ", \"reactions\": " + (n.supported ? jsonList(n.reaction, m.dofs) : std::string("null")) + "}";
  }
  out += m.nodes.empty() ? "],\n" : "\n  ],\n";
  out += "  \"elements\": [";
  for (size_t i = 0; i < m.elements.size(); ++i) {
    const ExportElement& e = m.elements[i];
    out += i ? ",\n    " : "\n    ";
    out += "{\"number\": " + std::to_string(e.number) + ", \"type\": " + jsonString(e.type) + ", \"nodes\": [";
    for (size_t k = 0; k < e.nodes.size(); ++k) out += (k ? ", " : "") + std::to_string(e.nodes[k]);
    out += "], \"end_forces\": [";
    // One inner list per node position, in the same order as "nodes" above, so the k-th list
    // belongs to the k-th node.
    for (size_t k = 0; k < e.endForces.size(); ++k) out += (k ? ", " : "") + jsonList(e.endForces[k], m.forceDofs);
    out += "], \"stations\": [";
    for (size_t k = 0; k < e.stations.size(); ++k) {
      const ExportStation& st = e.stations[k];
      out += k ? ",\n      " : "\n      ";
      out += "{\"x\": " + jsonNumber(st.x);
      // Component numbers start at 1 but st.force starts at 0: component 6, Mz, is read from
      // force[5].
      for (int c : m.stationForces) out += ", " + jsonString(kStationNames[c]) + ": " + jsonNumber(st.force[c - 1]);
      out += "}";
    }
    out += e.stations.empty() ? "]}" : "\n    ]}";
  }
  out += m.elements.empty() ? "]\n" : "\n  ]\n";
  return out + "}\n";
}

// --- CSV -----------------------------------------------------------------

std::string writeExportCsv(const ExportModel& m) {
  // The header and the rows below loop over the same lists in the same order; a column added to
  // one must be added to the other at the same place.
  std::string out = "node,x,y,z";
  for (int d : m.dofs) out += "," + std::string(kDisplacementNames[d]);
  for (int d : m.dofs) out += "," + std::string(kReactionNames[d]);
  out += "\n";
  for (const ExportNode& n : m.nodes) {
    out += std::to_string(n.number);
    for (float c : n.xyz) out += "," + csvNumber(c);
    for (int d : m.dofs) out += "," + csvNumber(n.displacement[d]);
    // The comma is written even when the value is empty, so an unsupported node's row has as many
    // fields as the header.
    for (int d : m.dofs) out += "," + (n.supported ? csvNumber(n.reaction[d]) : std::string());
    out += "\n";
  }
  // The leading newline makes the empty row that separates the two tables; a reader has to split
  // the file there, as the columns differ.
  out += "\nelement,node";
  for (int d : m.forceDofs) out += "," + std::string(kEndForceNames[d]);
  out += "\n";
  for (const ExportElement& e : m.elements) {
    for (size_t k = 0; k < e.nodes.size() && k < e.endForces.size(); ++k) {
      out += std::to_string(e.number) + "," + std::to_string(e.nodes[k]);
      for (int d : m.forceDofs) out += "," + csvNumber(e.endForces[k][d]);
      out += "\n";
    }
  }
  return out;
}

// --- VTK XML unstructured grid ----------------------------------------------

namespace {
constexpr int kVtkVertex = 1, kVtkLine = 3;

// One entry of the point arrays. A node's point leaves `force` at zero, because internal forces
// are known only at stations and VTK wants a value for each point.
struct VtuPoint {
  std::array<float, 3> xyz{}, translation{}, rotation{};
  std::array<float, 6> force{};
};

// A displacement's translation and rotation in global x, y, z from DOFs 1..6.
void splitDisplacement(const std::array<float, 7>& d, std::array<float, 3>& t, std::array<float, 3>& r) {
  // Translations come from slots 1 to 3 and rotations from slots 4 to 6. A value that is not
  // finite becomes 0, so the point simply does not move in that direction.
  for (int k = 0; k < 3; ++k) {
    t[k] = std::isfinite(d[k + 1]) ? d[k + 1] : 0.0f;
    r[k] = std::isfinite(d[k + 4]) ? d[k + 4] : 0.0f;
  }
}

// Writes `values` as one flat list, so tuples must already be laid out one after the other. The
// name is left out when empty and the component count when it is 1. Rows hold twelve values: 15
// values make a row of 12, closed at k = 11, and a row of 3, closed at k = 14 because it is the
// last.
void dataArray(std::string& out, std::string_view type, std::string_view name, int components,
               const std::vector<std::string>& values) {
  out += "        <DataArray type=\"";
  out += type;
  out += "\"";
  if (!name.empty()) out += " Name=\"" + std::string(name) + "\"";
  if (components > 1) out += " NumberOfComponents=\"" + std::to_string(components) + "\"";
  out += " format=\"ascii\">\n";
  for (size_t k = 0; k < values.size(); ++k) {
    out += k % 12 == 0 ? "          " : " ";
    out += values[k];
    if (k % 12 == 11 || k + 1 == values.size()) out += "\n";
  }
  out += "        </DataArray>\n";
}

std::string vtuNumber(float v) { return std::isfinite(v) ? exactFloat(v) : "0"; }
}  // namespace

// Builds the point and cell lists first, then writes each array by walking one of them from start
// to end. VTK matches array entries to points and cells by position alone, so neither list may
// change order or length once writing starts. Three nodes and two elements of five stations each
// give 3 + 10 = 13 points and 3 + 8 = 11 cells.
std::string writeExportVtu(const ExportModel& m) {
  // Points: the nodes first (a vertex cell each, carrying the reactions),
  // then every element's stations as points of its own, so that a member's
  // internal forces may jump at a joint; the segments between consecutive
  // stations are the element's line cells.
  std::vector<VtuPoint> points;
  // Nodes come first and in order, so node i is point i; the vertex cells below rely on that.
  for (const ExportNode& n : m.nodes) {
    VtuPoint p;
    p.xyz = n.xyz;
    splitDisplacement(n.globalDisplacement, p.translation, p.rotation);
    points.push_back(p);
  }
  // A cell belongs either to a node or to an element; the number of the other stays 0 and its
  // pointer null. The pointers refer into `m`, which must not change while the cells are in use.
  struct Cell {
    int type;
    std::vector<size_t> points;
    int node = 0, element = 0;
    const ExportNode* nodeData = nullptr;
    const ExportElement* elementData = nullptr;
  };
  std::vector<Cell> cells;
  for (size_t i = 0; i < m.nodes.size(); ++i) cells.push_back({kVtkVertex, {i}, m.nodes[i].number, 0, &m.nodes[i], nullptr});
  for (const ExportElement& e : m.elements) {
    const size_t first = points.size();
    for (const ExportStation& st : e.stations) {
      VtuPoint p;
      p.xyz = st.xyz;
      p.translation = st.translation;
      p.rotation = st.rotation;
      p.force = st.force;
      points.push_back(p);
    }
    // Starting at `first` keeps a line from joining the last station of one element to the first
    // of the next. With first = 2 and three stations the lines are 2-3 and 3-4. Fewer than two
    // stations give no line.
    for (size_t k = first; k + 1 < points.size(); ++k) cells.push_back({kVtkLine, {k, k + 1}, 0, e.number, nullptr, &e});
  }

  std::string out;
  out += "<?xml version=\"1.0\"?>\n";
  out += "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
  out += "  <UnstructuredGrid>\n";
  out += "    <Piece NumberOfPoints=\"" + std::to_string(points.size()) + "\" NumberOfCells=\"" +
         std::to_string(cells.size()) + "\">\n";

  out += "      <PointData Vectors=\"displacement\">\n";
  std::vector<std::string> v;
  for (const VtuPoint& p : points)
    for (float c : p.translation) v.push_back(vtuNumber(c));
  dataArray(out, "Float32", "displacement", 3, v);
  v.clear();
  for (const VtuPoint& p : points)
    for (float c : p.rotation) v.push_back(vtuNumber(c));
  dataArray(out, "Float32", "rotation", 3, v);
  for (int c : m.stationForces) {
    // `v` is reused for each array and dataArray writes all of it, so it has to be emptied before
    // every refill.
    v.clear();
    for (const VtuPoint& p : points) v.push_back(vtuNumber(p.force[c - 1]));
    dataArray(out, "Float32", kStationNames[c], 1, v);
  }
  out += "      </PointData>\n";

  out += "      <CellData>\n";
  v.clear();
  for (const Cell& c : cells) v.push_back(std::to_string(c.node));
  dataArray(out, "Int32", "node", 1, v);
  v.clear();
  for (const Cell& c : cells) v.push_back(std::to_string(c.element));
  dataArray(out, "Int32", "element", 1, v);
  const int forceCount = static_cast<int>(m.forceDofs.size());
  if (forceCount > 0) {
    for (int end = 0; end < 3; ++end) {
      bool any = false;
      // An array for an end position is written only if some element has that position, so a model
      // of two-node members gets no third array.
      for (const ExportElement& e : m.elements) any = any || static_cast<int>(e.endForces.size()) > end;
      if (!any) continue;
      v.clear();
      for (const Cell& c : cells)
        for (int d : m.forceDofs) {
          // Vertex cells, and elements without this end, still need a full tuple of zeros; leaving
          // them out would shift the values of the cells that follow.
          const bool has = c.elementData && static_cast<int>(c.elementData->endForces.size()) > end;
          v.push_back(has ? vtuNumber(c.elementData->endForces[end][d]) : "0");
        }
      dataArray(out, "Float32", "end_forces_" + std::to_string(end + 1), forceCount, v);
    }
    v.clear();
    for (const Cell& c : cells)
      for (int d : m.dofs) v.push_back(c.nodeData && c.nodeData->supported ? vtuNumber(c.nodeData->reaction[d]) : "0");
    dataArray(out, "Float32", "reaction", static_cast<int>(m.dofs.size()), v);
  }
  out += "      </CellData>\n";

  out += "      <Points>\n";
  v.clear();
  for (const VtuPoint& p : points)
    for (float c : p.xyz) v.push_back(vtuNumber(c));
  dataArray(out, "Float32", "", 3, v);
  out += "      </Points>\n";

  out += "      <Cells>\n";
  v.clear();
  for (const Cell& c : cells)
    for (size_t p : c.points) v.push_back(std::to_string(p));
  dataArray(out, "Int32", "connectivity", 1, v);
  v.clear();
  size_t offset = 0;
  // An offset is the position in the connectivity list just past the cell's last point, hence the
  // addition before the value is used. Two vertices followed by two lines give 1, 2, 4, 6.
  for (const Cell& c : cells) v.push_back(std::to_string(offset += c.points.size()));
  dataArray(out, "Int32", "offsets", 1, v);
  v.clear();
  for (const Cell& c : cells) v.push_back(std::to_string(c.type));
  dataArray(out, "UInt8", "types", 1, v);
  out += "      </Cells>\n";
  out += "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n";
  return out;
}

// --- The command ---------------------------------------------------------------

namespace {

constexpr std::string_view kSpaceNames[] = {"", "1-D", "2-D", "3-D", "grid"};
constexpr std::string_view kTypeWords[] = {"", "bar2", "bar3", "beam2", "beam3", "axial2", "axial3"};

// The model and the first load case of the displacement vector in slot 1.
int gatherExport(Session& s, ExportModel& out) {
  FeState& fe = s.fe;
  Library& lib = s.lib;
  FeModel m(s);
  // The operand must have been found, and slot 1 must be holding that same matrix, before its rows
  // are read.
  if (lib.found[1] <= 0 || lib.slot[1].mat != lib.found[1]) return raiseError(s, err::kResultOperand);
  // Its rows are equations: they must be the present ones.  (Whether it
  // belongs to the model as it is now was checked before the handler.)
  if (provenance::requireCurrent(s, lib.found[1], provenance::Need::Numbered)) return 1;
  // The first load case is the first `rows` entries of the storage; what follows them is not
  // exported. The copy keeps `u` apart from the slot.
  const std::vector<float> u(lib.work[1].begin(), lib.work[1].begin() + lib.slot[1].rows);
  NodalDisplacements g;
  if (gatherDisplacements(s, u.data(), lib.slot[1].rows, g)) return 1;
  MemberForces f;
  // The order is fixed: member forces need the gathered displacements, and the node forces are
  // built from the member forces.
  computeMemberForces(s, g, f);
  NodeForces held;
  nodeForces(s, f, held);

  // Clamped because it indexes kSpaceNames, which has names for 1 to 4.
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);
  const int nf = fe.nfem(), ndof = fe.mfem();
  out.space = kSpaceNames[space];
  for (int d = 1; d <= 6; ++d) {
    if (g.used[d]) out.dofs.push_back(d);
    if (f.used[d]) out.forceDofs.push_back(d);
  }
  out.stationForces = diagramComponents(space);

  const int nodes = analysis::nodeCountOf(fe);
  std::vector<std::array<float, 8>> global(nodes + 1);  // translations and rotations in global axes
  for (int n = 1; n <= nodes; ++n) {
    ExportNode node;
    node.number = m.nodeNumber(n);
    for (int c = 0; c < 3; ++c) node.xyz[c] = m.nodeXYZ(c + 1, n);
    for (int d = 1; d <= 6; ++d) node.displacement[d] = g.value[n][d];
    for (int d = 1; d <= 6; ++d) {
      const int e = m.nodeDof(d, n);
      // Equations above nf and up to ndof are the prescribed ones. With nf = 10 and ndof = 13,
      // equations 11 to 13 mark a support, while 10 is free.
      if (e > nf && e <= ndof) node.supported = true;
    }
    if (node.supported)
      for (int d = 1; d <= 6; ++d) {
        const int e = m.nodeDof(d, n);
        // A supported node may still have free DOFs; those get 0 here, not the node force that was
        // computed for them.
        node.reaction[d] = (e > nf && e <= ndof) ? held.held[n][d] : 0.0f;
      }
    for (int d = 1; d <= 6; ++d) global[n][d] = g.value[n][d];
    // A negative marker means that the node has axes of its own. Only the copy in `global` is
    // turned, so node.displacement keeps the node's axes and globalDisplacement gets the turned
    // values.
    if (g.marker[n] < 0) analysis::turnByNodalSystem(m, fe, n, global[n], false);
    for (int d = 1; d <= 6; ++d) node.globalDisplacement[d] = global[n][d];
    out.nodes.push_back(node);
  }

  for (int e = 1; e <= f.elements; ++e) {
    ExportElement el;
    el.number = m.elemNumber(e);
    const int type = m.elemType(e);
    el.type = type >= 1 && type <= 6 ? std::string(kTypeWords[type]) : "user";
    // A type outside 1 to 6 has no known node count, so such an element is exported with its
    // number and "user" but no nodes, end forces or stations.
    const int count = type >= 1 && type <= 6 ? ElementTables::nodesPerType[type] : 0;
    std::vector<int> index;
    for (int p = 1; p <= count; ++p) {
      const int n = analysis::validNode(fe, m.elemNode(p, e));
      index.push_back(n);
      // A position without a valid node is kept as number 0 and still gets an end force entry, so
      // that both lists stay aligned by position.
      el.nodes.push_back(n ? static_cast<int>(m.nodeNumber(n)) : 0);
      std::array<float, 7> end{};
      if (f.computed[e])
        for (int d = 1; d <= 6; ++d) end[d] = f.end[e][p][d];
      el.endForces.push_back(end);
    }
    MemberDiagram diagram;
    // The order of the tests matters: count >= 2 guards front() and back(), the ends must be
    // non-zero since they index `global` below, and a positive length guards the division.
    if (count >= 2 && index.front() && index.back() && memberDiagram(s, f, e, 4, diagram) && diagram.length > 0) {
      const int a = index.front(), b = index.back();
      for (size_t k = 0; k < diagram.x.size(); ++k) {
        ExportStation st;
        // Place and displacement are interpolated linearly between the two end nodes. At x = 1 on
        // a length of 4, t = 0.25, so ends that move 0.002 and 0.006 give 0.75 * 0.002 + 0.25 *
        // 0.006 = 0.003. Bending of the member between its nodes therefore does not show in these
        // values.
        const double t = diagram.x[k] / diagram.length;
        st.x = static_cast<float>(diagram.x[k]);
        for (int c = 0; c < 3; ++c) {
          st.xyz[c] = static_cast<float>((1 - t) * m.nodeXYZ(c + 1, a) + t * m.nodeXYZ(c + 1, b));
          st.translation[c] = static_cast<float>((1 - t) * global[a][c + 1] + t * global[b][c + 1]);
          st.rotation[c] = static_cast<float>((1 - t) * global[a][c + 4] + t * global[b][c + 4]);
        }
        // The diagram's components are numbered from 1 and are stored here from 0.
        for (int c = 0; c < 6; ++c) st.force[c] = static_cast<float>(diagram.values[k][c + 1]);
        el.stations.push_back(st);
      }
    }
    out.elements.push_back(el);
  }
  return 0;
}

}  // namespace

// Returns 0 only once the file is written. The argument, extension and numbering checks come
// before gatherExport, so a mistyped name fails before any forces are computed.
int cmdExport(Session& s) {
  if (requireFeModel(s)) return 1;
  // Declared ahead of the checks, so it goes out of scope on every return below, failures
  // included.
  fileops::Unit3Closer closer{s};
  if (s.ctl.nFiles != 1) return raiseError(s, err::kExportFileName);
  if (fileops::firstCutFileArgument(s) != 0) return raiseError(s, err::kFileNameTooLong);
  const std::string path = fileops::fileArgument(s, 1);
  const ExportFormat format = exportFormatOf(path);
  if (format == ExportFormat::None) return raiseError(s, err::kExportFormat);
  if (!s.fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  ExportModel model;
  if (gatherExport(s, model)) return 1;
  // None was rejected above, so the last branch can only be Vtu. The whole text exists in memory
  // before the disk is touched.
  const std::string text = format == ExportFormat::Json  ? writeExportJson(model)
                           : format == ExportFormat::Csv ? writeExportCsv(model)
                                                         : writeExportVtu(model);
  std::string why;
  // A file of that name is replaced, but only by a whole new one.
  if (fileops::writeAtomically(path, text, false, s.files.unit3, &why) != fileops::WriteResult::Ok) {
    fileops::explain(s, "export", path + ": " + why);
    return raiseError(s, err::kExportWrite);
  }
  printf77(s, "(' export: ',A,' written: ',I0,' nodes, ',I0,' elements')", path, static_cast<int>(model.nodes.size()),
           static_cast<int>(model.elements.size()));
  return 0;
}

}  // namespace velor
