// Element matrices: geometry and transformation, the bar, beam and axial
// formulas (stiffness, consistent mass, geometric stiffness for a unit
// axial force, or the transformation itself), the transformation to global
// axes, and the nodal transformations (rigid-link offsets of constraint-set
// members, nodal coordinate systems).
//
// Everything works on the FE control record (fe_state.h): the element being
// built (curElem, curType, curNode, ...), its matrix order `order`, the
// matrix kind `matrixKind`, and the work matrices EK (fe.ek), T (fe.t),
// N (fe.n), column by column with leading dimension kEkDim.
#pragma once

#include <array>

namespace velor {

struct Session;
struct FeState;

// Called by computeElementMatrices for every element built for a global
// matrix (selector <= 0), with EK in global (and nodal) axes, fe.order its
// order and fe.ekNode / fe.ekMask the node and DOF mask of each node
// position 1..fe.nodesOfType: position p contributes the DOFs of ekMask[p]
// in DOF-number order, whose equations are nodeDof(d, ekNode[p]).
using ElementSink = void (*)(Session& s, void* context);

// Builds the matrix of kind fe.matrixKind (1 stiffness, 2 mass, 3 geometric
// stiffness, 4 transformation) for:
//   selector > 0: the element with that internal index, left in element
//     axes with T in fe.t and no nodal transformations (element commands,
//     member forces, end loads);
//   selector = 0: every element 1..count;
//   selector < 0: the elements whose internal indexes are the current
//     command's integer arguments (indexes outside 1..count are skipped);
// for selector <= 0 each element is transformed to global axes, given its
// nodal transformations, handed to `sink` and shown in the assembly status
// line.  Returns 0, or 1 when an error stopped it (queued: 43, 44, 45, 11,
// 125, 126).  Errors of zero properties (5..10, 12..18) are queued and the
// computation goes on; the caller decides from the queue.
int computeElementMatrices(Session& s, int selector, ElementSink sink = nullptr, void* context = nullptr);

// Prepares the control-record fields of element e (type, material,
// property, nodes, flags, masks, order) without computing anything; 0, or 1
// with 43/44/45 queued.
int loadElement(Session& s, int e);

// Length, R and T of the current element (fe.curNode, fe.nodesOfType), or in
// angles mode (fe.anglesMode) only the three orientation angles (radians)
// in fe.angles[1..3].  0, or 1 with 125/126 queued.
int elementGeometry(Session& s);

// EK := Tᵀ · EK · T for the leading fe.order × fe.order part.
void transformToGlobal(FeState& fe);

// The element formulas, into EK for the current element.  bar2 and bar3 stop
// with 1 (error 11) in the grid space; the others always return 0.
int bar2(Session& s);
int bar3(Session& s);
int axial2(Session& s);
int axial3(Session& s);
// The planar beam formulas into `target` (leading dimension ld); plane 1
// bends about z (E, Iz, Area), planes 2 and 3 about y (G, Iy, Jx).
void beam2Planar(Session& s, float* target, int ld, int plane);
void beam3Planar(Session& s, float* target, int ld, int plane);

// Rigid-link offsets and nodal coordinate systems of the current element's
// nodes applied to EK (its order may grow).  0 always.
int applyNodalTransformations(Session& s);

// Builds in `dest` (leading dimension ld) the nodal-rotation matrix of the
// current element (fe.ekMask layout): the identity of order fe.order with
// the rotation block of every node that has its own coordinate system;
// u_global = N · u_nodal.  Angles still to be derived from a member are
// taken from the current element first.  Returns the number of blocks.
int buildNodalRotation(Session& s, float* dest, int ld);

// The 3 × 3 rotation block of a nodal system with Euler angles in degrees,
// in the translational DOFs of the space: column j = nodal axis j in global
// components (2-D: the x-y block; grid: the rx-ry block at (2..3, 2..3)).
std::array<std::array<float, 3>, 3> nodalRotationBlock(int space, float a1, float a2, float a3);

// The direction-vector mode of the geometry on two nodes: the three
// orientation angles (radians) of the line from node n1 to node n2.  0, or 1
// with 125/126 queued.  The current element fields are kept.
int memberAngles(Session& s, int n1, int n2, std::array<float, 4>& angles);

// "Bar2  ", "Bar3  ", "Beam2 ", "Beam3 ", "Axial2", "Axial3" (6 characters).
const char* elementTypeName(int type);

}  // namespace velor
