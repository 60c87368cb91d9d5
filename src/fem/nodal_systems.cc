// Nodal coordinate systems (rotatexyz) and direction vectors (vector).
#include <cmath>

#include "core/handlers.h"
#include "core/session.h"
#include "fem/command_args.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"

namespace velor {

using namespace fearg;

namespace {

// Taken from the table's own size, so the search below follows the table if it is resized.
constexpr int kMaxNodalSystems = blk::NodalSysNode::entries;

// Finds a node's entry by scanning the ones in use, and returns its 1-based place or 0 if there is
// none. n is the node's index in the model, not the user's number. Both signs match because option
// M stores the index negated: node 5 is found as 5 or as -5.
int nodalEntry(Session& s, int n) {
  FeModel m(s);
  for (int k = 1; k <= s.fe.nodalSysCount() && k <= kMaxNodalSystems; ++k) {
    int v = m.nodalSysNode(k);
    if (v == n || v == -n) return k;
  }
  return 0;
}

}  // namespace

// Runs in two stages: option, node numbers and derived angles are checked first, and only then are
// the flag, the numbering state and the entry written.
int cmdRotateXyz(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  const char letter = optionChar(s.ctl);
  const bool hasLetter = s.ctl.slashPos > 0;
  if (hasLetter && letter != 'X' && letter != 'Y' && letter != 'Z' && letter != 'N' && letter != 'M')
    return raiseError(s, err::kRotateOption);
  // Everything the form needs is resolved before the entry changes.
  if (letter == 'N' && nInts(s) < 3) return raiseError(s, err::kRotateLineNodes);
  {
    int numbers[3] = {intArg(s, 1), intArg(s, 2), intArg(s, 3)};
    const int count = letter == 'N' ? 3 : 1;
    // Counts the numbers accepted so far that the model does not hold yet, so that each check
    // allows for those before it. A repeat counts once: for new nodes 7, 7, 8 the checks see 0, 1
    // and 1.
    int pending = 0;
    for (int k = 0; k < count; ++k) {
      if (const auto code = checkNodepoint(s, numbers[k], pending)) return raiseError(s, *code);
      bool repeat = false;
      for (int j = 0; j < k; ++j) repeat = repeat || numbers[j] == numbers[k];
      if (nodeIndexOf(s, numbers[k]) == 0 && !repeat) ++pending;
    }
  }
  if (findNodepoint(s, intArg(s, 1))) return 1;
  const int node = fe.foundNode;
  std::array<float, 4> derived{};
  if (letter == 'N') {
    if (findNodepoint(s, intArg(s, 2))) return 1;
    // Each findNodepoint call overwrites foundNode, so the index is copied before the next call.
    const int a = fe.foundNode;
    if (findNodepoint(s, intArg(s, 3))) return 1;
    const int b = fe.foundNode;
    if (memberAngles(s, a, b, derived)) return 1;
  }
  int entry = nodalEntry(s, node);
  // The plain form only creates an entry; a node that has one can be changed only through an
  // option letter.
  if (entry != 0 && !hasLetter) return raiseError(s, err::kNodeHasOwnAxes);
  m.nodeFlags(node) |= nodeflag::kOwnSystem;
  // The node's equations now act in other axes (and the numbering compares
  // the systems of tied nodes): numbers, vectors and the matrices built on
  // them are made again after setdof.
  fe.numberingStale();
  if (entry == 0) {
    entry = ++fe.nodalSysCount();
    m.nodalSysNode(entry) = static_cast<int8_t>(node);
    // Zeroed because the forms below may set fewer than three angles.
    for (int a = 1; a <= 3; ++a) m.nodalSysAngle(a, entry) = 0.0f;
  }
  if (!hasLetter) {
    for (int a = 1; a <= 3 && a <= nReals(s); ++a) m.nodalSysAngle(a, entry) = realArg(s, a);
  } else if (letter == 'X' || letter == 'Y' || letter == 'Z') {
    // X, Y and Z map to angles 1, 2 and 3. The other two keep their values, so successive commands
    // build up a full set.
    m.nodalSysAngle(letter - 'X' + 1, entry) = realArg(s, 1);
  } else if (letter == 'N') {
    // Rewrites the index as positive, which removes the negative mark of an earlier M.
    m.nodalSysNode(entry) = static_cast<int8_t>(node);
    // memberAngles works in radians, while the table holds degrees.
    for (int a = 1; a <= 3; ++a) m.nodalSysAngle(a, entry) = derived[a] * kDegPerRad;
    printf77(s, "(' Rotated NodePoint ',I4,4X,'Euler Angles: ',3F9.3)", static_cast<int>(m.nodeNumber(node)),
             static_cast<float>(m.nodalSysAngle(1, entry)), static_cast<float>(m.nodalSysAngle(2, entry)),
             static_cast<float>(m.nodalSysAngle(3, entry)));
  } else {  // M: the angles come from the first element assembled at the node
    m.nodalSysNode(entry) = static_cast<int8_t>(-node);
  }
  return 0;
}

// Gets three angles from two nodes or from the real arguments, turns them into a 3 x 3 matrix kept
// in dirCos, and also stores it as a named matrix if a name is given.
int cmdVector(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  const int sp = fe.ndspace();
  float th[4] = {};
  bool fromNodes = false;
  // Two integers take precedence over any reals.
  if (nInts(s) >= 2) {
    // Only looks the nodes up: an unknown number gives index 0 and is refused.
    const int a = nodeIndexOf(s, intArg(s, 1)), b = nodeIndexOf(s, intArg(s, 2));
    if (a == 0 || b == 0) return raiseError(s, err::kVectorArguments);
    std::array<float, 4> ang{};
    if (memberAngles(s, a, b, ang)) return 1;
    for (int k = 1; k <= 3; ++k) th[k] = ang[k];
    fromNodes = true;
  } else if (nReals(s) == 3) {
    for (int k = 1; k <= 3; ++k) th[k] = realArg(s, k) * kRadPerDeg;
  } else if (nReals(s) == 1 && (sp == space::k2D || sp == space::kGrid)) {
    // One angle turns the plane's 2 x 2 rotation, in the grid as in 2-D.
    th[3] = realArg(s, 1) * kRadPerDeg;
  } else if (nReals(s) == 1 && sp == space::k3D) {
    return raiseError(s, err::kVectorOneAngle3d);
  } else {
    return raiseError(s, err::kVectorArguments);
  }
  const float cx = std::cos(th[1]), sx = std::sin(th[1]), cy = std::cos(th[2]), sy = std::sin(th[2]);
  const float cz = std::cos(th[3]), sz = std::sin(th[3]);
  float d[4][4] = {};
  if (sp == space::k3D) {
    // With th[3] at 90 degrees and the others 0, the rows are (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
    d[1][1] = cz * cy;
    d[1][2] = sz;
    d[1][3] = cz * sy;
    d[2][1] = -cx * sz * cy - sx * sy;
    d[2][2] = cx * cz;
    d[2][3] = sx * cy - cx * sz * sy;
    d[3][1] = sx * sz * cy - cx * sy;
    d[3][2] = -sx * cz;
    d[3][3] = sx * sz * sy + cx * cy;
  } else if (sp == space::k2D || sp == space::kGrid) {
    // Only th[3] counts here; 90 degrees gives the rows (0, -1, 0), (1, 0, 0) and (0, 0, 1).
    d[1][1] = cz;
    d[1][2] = -sz;
    d[2][1] = sz;
    d[2][2] = cz;
    d[3][3] = 1.0f;
  }
  // Cosines that are zero but for the rounding of the angle (cos 90°) are
  // zero, so that they neither print as "-0.0000" nor carry noise.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      if (std::fabs(d[i][j]) < 1.0e-6f) d[i][j] = 0.0f;
      // Stored by columns from index 1: d[2][3] goes to dirCos[8].
      fe.dirCos[(j - 1) * 3 + i] = d[i][j];
    }
  if (fromNodes)
    printf77(s, "(' Euler Angles for Vector :   ',3F9.3)", th[1] * kDegPerRad, th[2] * kDegPerRad,
             th[3] * kDegPerRad);
  for (int i = 1; i <= 3; ++i) printf77(s, "(' direction cosines   ',3F12.4)", d[i][1], d[i][2], d[i][3]);
  if (nNames(s) >= 1) {
    Library& lib = s.lib;
    // Outside 3-D only the upper left 2 x 2 block goes into the matrix.
    const int n = sp == space::k3D ? 3 : 2;
    lib.argName[4] = MatName(s.ctl.argNames[1].trimmed());
    // Name and size must be set before createMatrix, which is passed neither.
    lib.newRows = lib.newCols = n;
    if (createMatrix(s, 3, 4)) return 1;
    // The work area is also filled by columns but from index 0: with n = 2, d[1][2] lands at 2.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) lib.work[4][(j - 1) * n + (i - 1)] = d[i][j];
    if (storeOperand(s, 4)) return 1;
  }
  return 0;
}

}  // namespace velor
