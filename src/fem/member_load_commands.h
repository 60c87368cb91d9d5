// The member-load commands: mload (loads along a member, stored as the
// element's fixed-end forces with their shape kept in the model block),
// diagram (internal forces at stations along every member, with their
// extremes) and balance (the equilibrium of loads and reactions from the
// element end forces of a displacement vector).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fem/member_loads.h"

namespace velor {

struct Session;
class FeModel;
struct MemberForces;

// The shapes of the member loads, kept in the model block's unused area
// (bytes 19180 .. 21483): a header record with the tag "MLD1" and the count,
// then one 32-byte record per load (element index, kind, six values).  The
// block travels whole through the library, writefem and readfem, so the
// shapes do too; a block without the tag has none.
namespace shapes {
constexpr int kRecordBytes = 32;
constexpr int kMaxShapes = 71;
struct Record {
  int elem = 0;  // internal element index
  mload::Load load;
};
int count(FeModel& m);
Record get(FeModel& m, int k);  // k = 1..count
bool append(FeModel& m, const Record& r);
void clear(FeModel& m);
}  // namespace shapes

// The end forces, in element axes, that the kept member loads give each
// loaded element with the model as it is now (element index, the 18
// end-load values); an element that can no longer take its load gives
// none, and its reason.
struct ShapeForces {
  int elem = 0;
  std::array<double, 18> values{};
  std::string why;
};
std::vector<ShapeForces> shapeEndForces(Session& s);
// A command that changed the structure (a moved node, another material,
// section or element) leaves the end forces mload worked out for the old
// member: each loaded element's entry takes the difference to what its
// member loads give it now, so that F, the solution and diagram agree.
void memberLoadsFollow(Session& s, const std::vector<std::pair<int, std::array<double, 18>>>& before);

// What a member can take: its family, length, section, the direction of
// its axis in the 1-D space (+1 or -1: the element axes there are the
// global axis) and the reason it cannot take a load ("" when it can).
struct MemberInfo {
  int type = 0;
  mload::Family family = mload::Family::kBeam;
  double length = 0.0;
  double sign = 1.0;
  mload::Section section;
  std::string why;
};
MemberInfo memberInfo(Session& s, int e);

// The internal forces of element e of a load case at n + 1 stations from
// its first node to its second, in member axes, with their extremes.
struct MemberDiagram {
  double length = 0.0;
  std::vector<double> x;
  std::vector<mload::Six> values;
  std::array<mload::Extreme, 7> extreme{};
};
// false when the element has no diagram (not computed, or a three-node
// element).
bool memberDiagram(Session& s, const MemberForces& f, int e, int n, MemberDiagram& out);

// What every node passes to its elements and springs, and what holds it,
// for one load case's member forces: by node index and DOF 1..6 the applied
// loads, the loads of the members (their fixed-end forces, negated) and the
// forces of grounded springs, in global axes; what the supports hold at each
// constrained equation, in the axes of the node's equations (what
// `reactions` reports there); and per free equation what is left over,
// which vanishes for a solution, with the DOF it belongs to.
struct NodeForces {
  std::vector<std::array<double, 7>> nodal, member, grounded;
  std::vector<std::array<float, 8>> held;
  std::vector<double> residual;
  std::vector<int> residualDof;
};
void nodeForces(Session& s, const MemberForces& f, NodeForces& out);

// The components a diagram shows in the current space (1 N .. 6 Mz) and
// their column headings.
std::vector<int> diagramComponents(int space);
const char* componentName(int c);

}  // namespace velor
