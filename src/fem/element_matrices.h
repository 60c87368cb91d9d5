// Element matrices: geometry and transformation, the bar, beam and axial
// formulas (stiffness, consistent mass, geometric stiffness for a unit
// axial force, or the transformation itself), the transformation to global
// axes, and the nodal transformations (rigid-link offsets of constraint-set
// members, nodal coordinate systems).
//
// The matrices of one element are a function of the model, the element and
// the kind: `elementMatrices` reads the model and returns everything it
// built (EK, T, R, the order, the node and DOF mask of each position, the
// length and angles, the codes it would raise) and changes nothing, so a
// report, the plot view or a check may call it as often as it likes.  The
// few effects of building matrices for a command (queueing the codes,
// storing the angles of nodal systems taken from a member, the assembly
// status line) are separate calls made by the commands that own them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/errors.h"
#include "fem/fe_model.h"
#include "fem/fe_state.h"

namespace velor {

struct Session;

// Which axes the matrices are wanted in.
enum class ElementAxes : uint8_t {
  // Element axes, T beside them, no nodal transformations: the element
  // command's matrices, member forces, end loads.
  kElement,
  // Global axes (in 1-D the element axis), then the rigid-link offsets of
  // constraint-set members and the nodal coordinate systems: what the
  // global matrices are assembled from.
  kAssembly,
};

// Nodal systems still waiting for a member's angles take those of the first
// element that reaches them.  A caller that builds several elements without
// storing the angles keeps the ones taken so far here, in the order taken.
struct DerivedNodalSystems {
  int count = 0;
  std::array<int, blk::kMaxEntries> entry{}, node{};
  std::array<std::array<float, 4>, blk::kMaxEntries> degrees{};  // angles 1..3
  // Position (0-based) of the entry in the list, -1 when not taken yet.
  int find(int e) const {
    for (int k = 0; k < count; ++k)
      if (entry[k] == e) return k;
    return -1;
  }
};

// Everything elementMatrices built for one element.  Matrices are column by
// column with leading dimension kEkDim; only the leading order × order part
// of EK and T is meaningful.
struct ElementMatrices {
  int element = 0;             // internal index
  int type = 0, material = 0, property = 0;
  int kind = kind::kStiffness;
  ElementAxes axes = ElementAxes::kElement;
  int nodesOfType = 0;
  uint8_t typeMask = 0;
  std::array<int, 7> node{};        // node indexes by position 1..6 (with the reference node)
  std::array<uint8_t, 7> flags{};   // their flag bytes
  // The order of EK (after a rigid-link expansion too), the DOF mask each
  // node position of EK carries and the node whose equation numbers those
  // DOFs take (after a rigid-link expansion the member's master, with the
  // space's full beam mask): position p contributes the DOFs of dofMask[p]
  // in DOF-number order, whose equations are nodeDof(d, eqNode[p]).
  int order = 0;
  std::array<uint8_t, 7> dofMask{};
  std::array<int, 7> eqNode{};
  float length = 0.0f, length2 = 0.0f;
  std::array<float, 4> angles{};    // orientation angles 1..3 (radians)

  std::array<float, kEkDim * kEkDim> ekData{};
  std::array<float, kEkDim * kEkDim> tData{};
  std::array<float, 10> rData{};    // R, 3 x 3: rows = element axes in global components

  // 0, or 1 when an error stopped it (43, 44, 45, 11, 125, 126): then the
  // matrices are not usable.  `codes` holds, in order, every code a command
  // building this element raises (the zero-property codes 5..18 with a
  // usable matrix, or the one stopping code).
  int result = 0;
  std::array<err::Code, 16> codes{};
  int codeCount = 0;
  // The type is outside 1..6: the element builds nothing.
  bool unacceptableType = false;

  float& ek(int i, int j) { return ekData[(j - 1) * kEkDim + (i - 1)]; }
  float ek(int i, int j) const { return ekData[(j - 1) * kEkDim + (i - 1)]; }
  float& t(int i, int j) { return tData[(j - 1) * kEkDim + (i - 1)]; }
  float t(int i, int j) const { return tData[(j - 1) * kEkDim + (i - 1)]; }
  float& r(int i, int j) { return rData[(j - 1) * 3 + i]; }
  float r(int i, int j) const { return rData[(j - 1) * 3 + i]; }
};

// The matrix of the kind (1 stiffness, 2 mass, 3 geometric stiffness, 4 the
// transformation T itself, copied into EK) of element e (internal index) in
// the axes asked for.  With kAssembly, a nodal system waiting for a member's
// angles takes this element's, or those already in `derived`; new ones are
// added there.  Reads the model only.
ElementMatrices elementMatrices(const Session& s, int e, int kind, ElementAxes axes = ElementAxes::kElement,
                                DerivedNodalSystems* derived = nullptr);

// Queues the codes of em and writes the line of an element of no
// acceptable type to the print file; returns em.result.
int reportElementMatrices(Session& s, const ElementMatrices& em);

// Stores the angles of the derived systems from position `from` (0-based)
// on in their nodal-system entries, clears their marks and writes
// " Rotated NodePoint" with the angles for each to the print file.
void keepDerivedNodalSystems(Session& s, const DerivedNodalSystems& d, int from = 0);

// Builds in `dest` (leading dimension ld) the nodal-rotation matrix of em
// (its dofMask / eqNode layout): the identity of order em.order with the
// rotation block of every node that has its own coordinate system;
// u_global = N · u_nodal.  A system still waiting for a member's angles
// takes em's (or those in `derived`, which collects new ones).  Returns the
// number of blocks.
int nodalRotation(const Session& s, const ElementMatrices& em, float* dest, int ld,
                  DerivedNodalSystems* derived = nullptr);

// Called by computeElementMatrices for every element built, in global (and
// nodal) axes.
using ElementSink = void (*)(Session& s, const ElementMatrices& em, void* context);

// femassembl's element loop: the matrices of the kind for each element of
// the list (internal indexes; those outside 1..count are skipped), each
// reported (its codes queued), its derived nodal systems kept, handed to
// `sink` and shown in the assembly status line.  Returns 0, or 1 when an
// element's error stopped it (elements before it were handed on).
int computeElementMatrices(Session& s, int kind, std::span<const int> elements, ElementSink sink,
                           void* context);

// Shows the element number and type name in the assembly status line.
void showElementProgress(Session& s, int elemNumber, int type);

// The 3 × 3 rotation block of a nodal system with Euler angles in degrees,
// in the translational DOFs of the space: column j = nodal axis j in global
// components (2-D: the x-y block; grid: the rx-ry block at (2..3, 2..3)).
std::array<std::array<float, 3>, 3> nodalRotationBlock(int space, float a1, float a2, float a3);

// The direction-vector mode of the geometry on two nodes: the three
// orientation angles (radians) of the line from node n1 to node n2.  0, or 1
// with 125/126 queued.
int memberAngles(Session& s, int n1, int n2, std::array<float, 4>& angles);

// "Bar2  ", "Bar3  ", "Beam2 ", "Beam3 ", "Axial2", "Axial3" (6 characters).
const char* elementTypeName(int type);

}  // namespace velor
