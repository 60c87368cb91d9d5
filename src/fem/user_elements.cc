// User-matrix elements (_), adding a user matrix at their equations
// (_addfem), and reordering the equations by the stiffness diagonal
// (revisefem).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/provenance.h"
#include "matrix/library.h"

namespace velor {

namespace {

// Each user-element record has this many node places, filled from place 1 on, with zero marking an
// unused one.
constexpr int kNodePlaces = 10;
constexpr int kMaxUserNumber = 999;

// Record position of the user-matrix element numbered k, 0 when none.
int userRecordOf(Session& s, int k) {
  if (k < 1 || k > blk::kMaxUserNumber) return 0;
  FeModel m(s);
  const int idx = m.map(blk::MapKind::Element, k);
  // The element map holds kUserMapBase + pos for a user-matrix element, so an entry of
  // kUserMapBase + 3 gives record 3. Entries at or below the base, and positions beyond the
  // records in use, give 0.
  const int pos = idx - blk::kUserMapBase;
  return idx > blk::kUserMapBase && pos <= s.fe.userCount() ? pos : 0;
}

}  // namespace

int cmdUnderscore(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  ControlRecord& c = s.ctl;
  FeModel m(s);
  const int number = c.nInts >= 1 ? c.argInts[1] : 0;
  if (number < 1 || number > kMaxUserNumber) return raiseError(s, err::kUserElementNumberRange);
  const int idx = m.map(blk::MapKind::Element, number);
  // Entries from 1 to kUserMapBase mean the number belongs to an element of another kind, while 0
  // is free and anything above the base is a user-matrix element that may be redefined.
  if (idx >= 1 && idx <= blk::kUserMapBase) return raiseError(s, err::kUserElementNumberTaken);
  if (c.nInts < 2 || c.intTok[2] >= 0) return raiseError(s, err::kUserDofMask);

  // Check everything before the record changes: at most ten nodepoints,
  // each one that the nodepoint table can take.
  std::vector<int> numbers;
  std::vector<uint8_t> masks;
  uint8_t mask = static_cast<uint8_t>(c.argInts[2]);
  int pendingNew = 0;
  // A negative intTok marks a mask, which holds for the nodepoints after it until the next mask.
  // With mask A, nodes 4 and 7, mask B, node 9, nodes 4 and 7 get A and node 9 gets B.
  for (int k = 3; k <= c.nInts; ++k) {
    if (c.intTok[k] < 0) {
      mask = static_cast<uint8_t>(c.argInts[k]);
      continue;
    }
    if (static_cast<int>(numbers.size()) == kNodePlaces) return raiseError(s, err::kUserNodePlaces);
    const int n = c.argInts[k];
    if (const auto code = checkNodepoint(s, n, pendingNew)) return raiseError(s, *code);
    // Nodepoints that the model does not have yet are counted once each, even when listed twice,
    // so that the next checkNodepoint call knows how many this command is already going to add.
    if (nodeIndexOf(s, n) == 0 && std::find(numbers.begin(), numbers.end(), n) == numbers.end()) ++pendingNew;
    numbers.push_back(n);
    masks.push_back(mask);
  }

  // A number already given to a user-matrix element is defined again.
  int pos = userRecordOf(s, number);
  if (pos == 0) {
    if (fe.userCount() >= blk::kMaxUserRecords) return raiseError(s, err::kUserTableFull);
    pos = ++fe.userCount();
    m.userNumber(pos) = static_cast<int16_t>(number);
    m.setMap(blk::MapKind::Element, number, blk::kUserMapBase + pos);
  }
  // All places are emptied first, because a redefinition with fewer nodes would otherwise keep the
  // tail of the old list.
  for (int j = 1; j <= kNodePlaces; ++j) {
    m.userNode(j, pos) = 0;
    m.userMask(j, pos) = 0;
  }
  for (size_t j = 0; j < numbers.size(); ++j) {
    if (findNodepoint(s, numbers[j])) return 1;
    m.userNode(static_cast<int>(j) + 1, pos) = static_cast<int8_t>(fe.foundNode);
    m.userMask(static_cast<int>(j) + 1, pos) = static_cast<int8_t>(masks[j]);
  }
  // The DOFs of the model may have changed.
  fe.dofsNumbered = false;
  return 0;
}

int cmdAddFem(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  FeModel m(s);
  const int ndof = fe.mfem(), nf = fe.nfem(), nc = ndof - nf;

  // Windows: all equations, the free ones (A) or the constrained ones (B).
  struct Window {
    // Equations first..last belong to the window, and e - offset is the 1-based row or column in
    // it. With ndof 10 and nf 7, window B is {3, 7, 8, 10}, so equation 9 becomes index 2.
    int size, offset, first, last;
  };
  auto windowOf = [&](char letter, Window& w) {
    if (letter == 0) w = {ndof, 0, 1, ndof};
    else if (letter == 'A') w = {nf, 0, 1, nf};
    else if (letter == 'B') w = {nc, nf, nf + 1, ndof};
    else return false;
    return true;
  };
  Window rw{}, cw{};
  const char p = c.slashPos > 0 ? optionChar(s.ctl, 1) : 0;
  const char q = c.slashPos > 0 ? optionChar(s.ctl, 2) : 0;
  // Without a slash both letters stay 0 and select all equations; with one, the row and the column
  // letter must both be given.
  if (c.slashPos > 0 && (p == 0 || q == 0)) return raiseError(s, err::kAssemblyOption);
  if (!windowOf(p, rw) || !windowOf(q, cw)) return raiseError(s, err::kAssemblyOption);
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  if (c.nNames < 2) return raiseError(s, err::kUserMatrixMissing);

  const std::string uName = c.argNames[1].str(), gName = c.argNames[2].str();
  if (findMatrixNamed(lib, uName) == 0) return raiseError(s, err::kUserMatrixMissing);
  if (provenance::requireCurrent(s, findMatrixNamed(lib, gName), provenance::Need::Current)) return 1;

  // The DOF lists of the listed user-matrix elements, each checked against
  // the user matrix's order before anything is added.
  const int uMat = findMatrixNamed(lib, uName);
  const int order = lib.dir[uMat].rows;
  if (lib.dir[uMat].cols != order) return raiseError(s, err::kAddFemOrder);
  // An unknown element number is queued as an error and passed over, so that the remaining
  // elements are still added and stored. Comparing with this mark at the end makes the command
  // return 1 all the same.
  const ErrorMark before = errorMark(s);
  std::vector<std::vector<int>> lists;
  for (int k = 1; k <= c.nInts; ++k) {
    const int pos = userRecordOf(s, c.argInts[k]);
    if (pos == 0) {
      raiseError(s, err::kNoSuchUserElement);
      continue;
    }
    // The order of this list ties the user matrix to the model: row r of the matrix belongs to
    // eq[r - 1], going node by node and, within a node, by rising d. Two nodes with three and two
    // mask bits set need a matrix of order 5.
    std::vector<int> eq;
    for (int j = 1; j <= kNodePlaces; ++j) {
      const int n = analysis::validNode(fe, m.userNode(j, pos));
      if (n == 0) break;
      const uint8_t mask = static_cast<uint8_t>(m.userMask(j, pos));
      for (int d = 1; d <= 7; ++d)
        if (mask & analysis::dofBit(d)) eq.push_back(m.nodeDof(d, n));
    }
    if (static_cast<int>(eq.size()) != order) return raiseError(s, err::kAddFemOrder);
    lists.push_back(eq);
  }

  // The target: an existing one must have the window's size.
  if (const int g = findMatrixNamed(lib, gName); g != 0) {
    if (lib.dir[g].rows != rw.size || lib.dir[g].cols != cw.size) return raiseError(s, err::kAddFemTarget);
    lib.argName[2].assign(gName);
    int i = 0;
    if (fetchOperand(s, 2, i) == 0) return raiseError(s, err::kAddFemTarget);
  } else {
    // A new target takes its size from newRows and newCols, so both must be set before
    // createMatrix is called.
    lib.argName[2].assign(gName);
    lib.newRows = rw.size;
    lib.newCols = cw.size;
    if (createMatrix(s, 3, 2)) return 1;
  }
  lib.argName[1].assign(uName);
  int ui = 0;
  if (fetchOperand(s, 1, ui) == 0) return raiseError(s, err::kUserMatrixMissing);
  const float* u = lib.work[1].data();
  float* g = lib.work[2].data();
  const int ld = lib.slot[2].rows;
  // Index 0 means outside the window, which also covers equation numbers of zero or below, since
  // first is at least 1.
  auto index = [](const Window& w, int e) { return e >= w.first && e <= w.last ? e - w.offset : 0; };
  for (const auto& eq : lists)
    for (int col = 1; col <= order; ++col) {
      const int j = index(cw, eq[col - 1]);
      if (j == 0) continue;
      for (int row = 1; row <= order; ++row) {
        const int i = index(rw, eq[row - 1]);
        // Both matrices are stored by columns, and the sum accumulates where elements share
        // equations. With the list {3, 9} and window B of three equations from 8 on for rows and
        // columns, equation 3 is skipped and 9 gives index 2, so only u[3] is added, to g[4].
        if (i) g[(j - 1) * ld + (i - 1)] += u[(col - 1) * order + (row - 1)];
      }
    }
  if (storeOperand(s, 2)) return 1;
  return errorQueued(s, before) ? 1 : 0;
}

int cmdReviseFem(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  Library& lib = s.lib;
  FeModel m(s);
  // The command works on the matrix already held in operand 1, so the slot must contain the very
  // matrix that was last looked up.
  if (lib.found[1] <= 0 || lib.slot[1].mat != lib.found[1]) {
    if (lib.found[1] == 0) report(s, "(1X,A,' does not exist.')", lib.argName[1].trimmed());
    return raiseError(s, err::kResultOperand);
  }
  const int n = lib.slot[1].rows;
  if (lib.slot[1].cols != n) return raiseError(s, err::kReviseNotSquare);
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  if (provenance::requireCurrent(s, lib.found[1], provenance::Need::Numbered)) return 1;
  const int ndof = fe.mfem(), nf = fe.nfem();
  if (n > ndof) return raiseError(s, err::kReviseOrder);

  // The reordered matrix is written into the same work area, so the old values have to be read
  // from a copy.
  const std::vector<float> k(lib.work[1].begin(), lib.work[1].begin() + n * n);
  std::vector<float> d(n + 1);
  // perm[i] is the old equation that moves to new place i.
  std::vector<int> perm(n + 1);
  for (int i = 1; i <= n; ++i) {
    d[i] = std::fabs(k[(i - 1) * n + (i - 1)]);
    perm[i] = i;
  }
  const bool descending = s.ctl.slashPos > 0;
  auto sortRange = [&](int lo, int hi) {
    for (int i = lo + 1; i <= hi; ++i) {
      const int key = perm[i];
      int j = i - 1;
      // Equal diagonals are shifted too, so they end up in reverse order: diagonals 4, 1, 4 sorted
      // upwards give perm 2, 3, 1.
      while (j >= lo && (descending ? d[perm[j]] <= d[key] : d[perm[j]] >= d[key])) {
        perm[j + 1] = perm[j];
        --j;
      }
      perm[j + 1] = key;
    }
  };
  // The free and the constrained equations are sorted apart, because the free ones must stay
  // numbered 1..nf ahead of the others. The second range is empty when n does not exceed nf.
  sortRange(1, std::min(nf, n));
  sortRange(nf + 1, n);

  float* out = lib.work[1].data();
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) out[(j - 1) * n + (i - 1)] = k[(perm[j] - 1) * n + (perm[i] - 1)];
  std::vector<int> position(n + 1);
  // The inverse of perm turns an old equation number into its new one: perm 2, 3, 1 gives position
  // 3, 1, 2, so old equation 1 becomes 3.
  for (int i = 1; i <= n; ++i) position[perm[i]] = i;
  for (int node = 1; node <= analysis::nodeCountOf(fe); ++node)
    for (int dof = 1; dof <= 7; ++dof) {
      const int v = std::abs(static_cast<int>(m.nodeDof(dof, node)));
      // Entries of zero and equations above n lie outside the reordered matrix and keep their
      // numbers.
      if (v >= 1 && v <= n) m.nodeDof(dof, node) = static_cast<int8_t>(position[v]);
    }
  // Vectors, factorisations and every other matrix of the old order no
  // longer fit; K, written next, follows the new one.
  fe.vectorsSet = false;
  analysis::noteNumbering(s);
  const std::string name = lib.dir[lib.found[1]].name.str();
  if (storeOperand(s, 1)) return 1;
  // The companion matrix, named with kMarker appended, is dropped only after the reordered matrix
  // has been stored; a failed store leaves it in place.
  if (const int comp = findMatrixNamed(lib, name + kMarker); comp != 0) deleteMatrix(s, comp);
  return 0;
}

}  // namespace velor
