// Results of a solution: the nodal displacements gathered from a
// displacement column (with ties, constraint-set slaves and nodal systems),
// member end forces in element axes, spring forces, and the reports of
// printdispl, reactions and memberforc.  The gathering and the member-force
// computation fill tables so that the plot view can show them in panels.
#pragma once

#include <array>
#include <cstdint>

#include "fem/element_matrices.h"
#include "fem/fe_model.h"

namespace velor {

struct Session;

// Nodal displacements of one load case, by internal node 1..64 and DOF 1..7.
struct NodalDisplacements {
  std::array<std::array<float, 8>, blk::kMaxEntries + 1> value{};
  std::array<int, blk::kMaxEntries + 1> number{};  // user number
  // 0 ordinary; -(user number) own coordinate system (values in its axes);
  // the internal index of the governing node for a tied or slave node.
  std::array<int, blk::kMaxEntries + 1> marker{};
  std::array<bool, 8> used{};  // DOF j has an equation at some node
  int nodes = 0;
};

// Fills the table from column `d` (dRows values, the free equations first)
// of a displacement matrix; constrained equations take the prescribed
// values of the model's U vector.  Slaves of a constraint set follow their
// master through the rigid-link offsets.  0, or 1 with an error queued
// (equations not numbered, or fewer than nfem rows).
int gatherDisplacements(Session& s, const float* d, int dRows, NodalDisplacements& out);

// End forces of the elements and forces of the springs for one load case.
struct MemberForces {
  // [element][node position 1..3][DOF 1..6], element axes.
  std::array<std::array<std::array<float, 7>, 4>, blk::kMaxEntries + 1> end{};
  std::array<bool, blk::kMaxEntries + 1> computed{};  // false: the element was skipped
  std::array<std::array<float, 7>, blk::kMaxSprings + 1> spring{};
  std::array<bool, 7> used{};  // DOF j appears in some element
  int elements = 0, springs = 0;
  // Nodal systems waiting for a member's angles that took an element's
  // here; the caller decides whether to keep them.
  DerivedNodalSystems derived;
};

// f = K_local·(T·u) + q for every element (q = its fixed-end loads), and
// (u_a − u_b)·k for every spring.  Elements whose matrices cannot be built
// are skipped (their codes are not queued).  Reads the model only.
void computeMemberForces(Session& s, const NodalDisplacements& u, MemberForces& out);

}  // namespace velor
