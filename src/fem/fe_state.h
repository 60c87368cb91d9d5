// The FE control record: counts, equation counts, the computational space
// and the constant per-type tables.  The model tables themselves live in the
// FE model block (fem/fe_model.h); the element routines keep their working
// values in what they return (fem/element_matrices.h), not here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velor {

// Element type codes (the variant codes of the element commands).
namespace etype {
constexpr int kBar2 = 1, kBar3 = 2, kBeam2 = 3, kBeam3 = 4, kAxial2 = 5, kAxial3 = 6;
constexpr int kSpring = 7, kMass = 8;
}  // namespace etype

// Computational spaces (ndspace).
namespace space {
constexpr int k1D = 1, k2D = 2, k3D = 3, kGrid = 4;
}  // namespace space

// Matrix kinds the element routines build.
namespace kind {
constexpr int kStiffness = 1, kMass = 2, kGeometric = 3, kTransform = 4;
}  // namespace kind

// Node flag bits (byte 8 of nodeDof).
namespace nodeflag {
constexpr uint8_t kOwnSystem = 0x01, kTied = 0x02, kTieFirst = 0x04, kSetMember = 0x08;
constexpr uint8_t kSetMaster = 0x10, kRigidMaster = 0x20, kInError = 0x40;
}  // namespace nodeflag

constexpr float kDegPerRad = 57.29578f;
constexpr float kRadPerDeg = 0.01745329f;

// The most equations setdof numbers: an assembled matrix must fit one work
// array (100 x 100 values of its 10112) and an equation number one signed
// byte of the model block.
constexpr int kMaxEquations = 100;

// Leading dimension of the element matrices (EK, T, N) and of the planar
// beam matrices.
constexpr int kEkDim = 24;
constexpr int kPlanarDim = 9;

// Constant per-type tables, indexed [space 1..4][type 1..8] (index 0 unused).
struct ElementTables {
  // Nodes per element type 1..8 (the last node is at this position).
  static constexpr std::array<int, 9> nodesPerType{0, 2, 3, 2, 3, 2, 3, 2, 1};
  // DOF mask each node of the type carries in the space.
  static constexpr uint8_t dofMask[5][9] = {
      {},
      {0, 0x40, 0x40, 0, 0, 0x48, 0x48, 0, 0},
      {0, 0x60, 0x60, 0x62, 0x62, 0, 0, 0, 0},
      {0, 0x70, 0x70, 0x7E, 0x7E, 0, 0, 0, 0},
      {0, 0, 0, 0x1C, 0x1C, 0, 0, 0, 0},
  };
  // Order of the element matrix.
  static constexpr int order[5][9] = {
      {},
      {0, 2, 3, 0, 0, 4, 6, 0, 0},
      {0, 4, 5, 6, 9, 0, 0, 0, 0},
      {0, 6, 7, 12, 18, 0, 0, 0, 0},
      {0, 0, 0, 6, 9, 0, 0, 0, 0},
  };
  // Positions of the R blocks in T (0 ends the list).
  static constexpr int blockStarts[5][5][7] = {
      {},
      {},
      {{}, {1, 3}, {1, 4}, {1, 4}, {1, 4, 7}},
      {{}, {1, 4}, {1, 5}, {1, 4, 7, 10}, {1, 4, 7, 10, 13, 16}},
      {{}, {}, {}, {1, 4}, {1, 4, 7}},
  };
  // Number of DOFs a rigid-link member node is expanded to, per space.
  static constexpr std::array<int, 5> fullDofCount{0, 1, 3, 6, 3};
  // DOF mask of a beam node per space (the constraint-set mask).
  static constexpr std::array<uint8_t, 5> beamMask{0, 0, 0x62, 0x7E, 0x1C};
  // Planar positions of the beam formulas placed in the 3-D element
  // (A: plane x-y, B: plane x-z) and in the grid element.
  static constexpr std::array<int, 10> placeA{0, 1, 2, 6, 7, 8, 12, 13, 14, 18};
  static constexpr std::array<int, 10> placeB{0, 4, 3, 5, 10, 9, 11, 16, 15, 17};
  static constexpr std::array<int, 10> placeGrid{0, 2, 1, 3, 5, 4, 6, 8, 7, 9};
};

// Number of DOF bits set in a mask (bits 0x40 .. 0x01).
constexpr int dofCount(uint8_t mask) {
  int n = 0;
  for (int b = 0x40; b != 0; b >>= 1)
    if (mask & b) ++n;
  return n;
}

struct FeState {
  // The first 40 bytes (20 16-bit counts), written with the block by writefem.
  std::array<int16_t, 20> counts{};
  // Named views of the counts.
  int16_t& elemCount() { return counts[0]; }
  int16_t elemCount() const { return counts[0]; }
  int16_t& nodeCount() { return counts[1]; }
  int16_t nodeCount() const { return counts[1]; }
  int16_t& matCount() { return counts[2]; }
  int16_t matCount() const { return counts[2]; }
  int16_t& geoCount() { return counts[3]; }
  int16_t geoCount() const { return counts[3]; }
  int16_t& bcCount() { return counts[4]; }
  int16_t bcCount() const { return counts[4]; }
  int16_t& loadCount() { return counts[5]; }
  int16_t loadCount() const { return counts[5]; }
  int16_t& nodalSysCount() { return counts[6]; }
  int16_t nodalSysCount() const { return counts[6]; }
  int16_t& tieCount() { return counts[7]; }
  int16_t tieCount() const { return counts[7]; }
  int16_t& springCount() { return counts[8]; }
  int16_t springCount() const { return counts[8]; }
  int16_t& massCount() { return counts[9]; }
  int16_t massCount() const { return counts[9]; }
  int16_t& elemLoadCount() { return counts[11]; }
  int16_t elemLoadCount() const { return counts[11]; }
  int16_t& setCount() { return counts[12]; }
  int16_t setCount() const { return counts[12]; }
  int16_t& userCount() { return counts[13]; }
  int16_t userCount() const { return counts[13]; }
  int16_t& setNodeCount() { return counts[14]; }
  int16_t setNodeCount() const { return counts[14]; }
  int16_t& mfem() { return counts[15]; }
  int16_t mfem() const { return counts[15]; }
  int16_t& nfem() { return counts[16]; }
  int16_t nfem() const { return counts[16]; }
  int16_t& ndspace() { return counts[17]; }
  int16_t ndspace() const { return counts[17]; }
  int16_t& plotGroupCount() { return counts[18]; }
  int16_t plotGroupCount() const { return counts[18]; }
  int16_t& modelMatrix() { return counts[19]; }
  int16_t modelMatrix() const { return counts[19]; }
  int mnfem = 0;
  // The 16-bit word of the FE model file: 0, or what the last readfem read
  // (written back as it was read).
  int16_t fileWord = 0;

  // Flags of numbering and vectors.
  bool dofsNumbered = false;
  bool vectorsSet = false;
  // A model change that alters which DOFs exist or how they are tied: the
  // equation numbers (and the vectors built on them) no longer fit, so the
  // commands that need them refuse until setdof runs again.
  void numberingStale() { dofsNumbered = vectorsSet = false; }
  bool nonZeroPrescribed = false;
  bool directionFirst = false;

  // What the equation numbers mean, as setdof or revisefem last left them
  // (the numbers of every node and the nodal systems that give their
  // directions), and the library write serial of the moment they took that
  // meaning: a matrix written no later than that is indexed by numbers that
  // no longer hold.  Empty when the model was replaced, so that its first
  // numbering counts as new.
  std::vector<uint8_t> numbering;
  uint32_t numberedAt = 0;
  // The model's revision, advanced by every change of the model, and for
  // each part of it (provenance::kStructure, kMasses, kLoads) the revision
  // that last changed it; numberingRevision advances whenever the equation
  // numbers take another meaning.  A derived matrix's provenance is judged
  // against these (fem/provenance.h).
  // The end forces the kept member loads (mload) gave each loaded element
  // before the running command changed the structure (element index and
  // 18 values), so that afterwards they can follow the new geometry.
  std::vector<std::pair<int, std::array<double, 18>>> shapeForcesBefore;
  bool shapeForcesTaken = false;
  uint32_t modelRevision = 1;
  std::array<uint32_t, 3> partChangedAt{};
  uint32_t numberingRevision = 1;
  void modelReplaced() {
    dofsNumbered = vectorsSet = nonZeroPrescribed = false;
    numbering.clear();
  }

  // DOF order list of orderdof: places 1..6 free order, 7..12 constrained order.
  std::array<int8_t, 13> dofOrder{};
  int dofOrderCount = 0;

  // Assembly window.
  int ld = 0, winCols = 0, rowOffset = 0, rowLimit = 0, colOffset = 0, colLimit = 0;

  // The four lookup results: internal index of the last find-or-add.
  int foundNode = 0, foundElem = 0, foundMat = 0, foundGeo = 0;

  // User number of the master of the most recent constraint set.
  int16_t masterNumber = 0;

  // The direction-cosine matrix of `vector` (3 x 3).
  std::array<float, 10> dirCos{};

  FeState() { counts[17] = 2; }
};

}  // namespace velor
