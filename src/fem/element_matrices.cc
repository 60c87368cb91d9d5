/*
 * Builds the matrix of one finite element at a time (stiffness, mass, geometric stiffness or
 * transformation) and turns it into the axes its equations use. computeElementMatrices takes an
 * element through loadElement, elementGeometry, the formula of its type, transformToGlobal and,
 * for flagged nodes, applyNodalTransformations, then calls the caller's sink. The steps share the
 * FeState of the session: the cur fields describe the element, EK holds the matrix and is
 * overwritten in place, and T and N hold transformations. The order is therefore fixed, and a sink
 * has to use EK, ekNode and ekMask before the next element replaces them.
 */
#include "fem/element_matrices.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/fe_model.h"

namespace velor {

namespace {

using Tables = ElementTables;

constexpr float kMinLength = 0.000001f;
// Bound on the projection of a member's unit direction onto the xz plane. Below it the member
// counts as parallel to y, since the general formulas divide by that projection.
constexpr float kVerticalLimit = 0.001f;
constexpr float kHalfPi = 1.5707963f;

int spaceOf(FeState& fe) {
  int sp = fe.ndspace();
  return sp >= 1 && sp <= 4 ? sp : space::k2D;
}

float tinyOf(Session& s) { return s.ctl.tiny; }

void zero(float* m, int ld, int n) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m[j * ld + i] = 0.0f;
}

// Position (1-based) of DOF d among the DOFs of mask, 0 when absent.
int dofPosition(uint8_t mask, int d) {
  // Bit 0x80 >> d stands for DOF d, so dx is 0x40 and rz is 0x02. In the mask 0x62 rz comes third,
  // after dx and dy: dofPosition(0x62, 6) is 3, while dofPosition(0x62, 3) is 0 because dz is
  // absent.
  if (!(mask & (0x80 >> d))) return 0;
  int pos = 0;
  for (int k = 1; k <= d; ++k)
    if (mask & (0x80 >> k)) ++pos;
  return pos;
}

// C := Aᵀ · B · A for A of rows × cols (leading dimension kEkDim), B rows ×
// rows; sums in 32-bit float in index order.  B is overwritten with C.
void congruence(float* b, const float* a, int rows, int cols) {
  // B · A is collected in a scratch array because B is still being read; the second loop then
  // writes C over B. cols may be larger than rows, as in applyRigidLinks, so B must have room for
  // cols in both directions.
  static thread_local std::array<float, kEkDim * kEkDim> s;
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) {
      float sum = 0.0f;
      for (int k = 0; k < rows; ++k) sum += b[k * kEkDim + i] * a[j * kEkDim + k];
      s[j * kEkDim + i] = sum;
    }
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < cols; ++i) {
      float sum = 0.0f;
      for (int k = 0; k < rows; ++k) sum += a[i * kEkDim + k] * s[j * kEkDim + k];
      b[j * kEkDim + i] = sum;
    }
}

// Material and property values of the current element.
struct Props {
  float E, G, D, area, jx, iy, iz;
};

Props propsOf(Session& s) {
  FeModel m(s);
  FeState& fe = s.fe;
  return Props{m.matProp(prop::kE, fe.curMat), m.matProp(prop::kG, fe.curMat), m.matProp(prop::kD, fe.curMat),
               m.geoProp(prop::kArea, fe.curGeo), m.geoProp(prop::kJx, fe.curGeo),
               m.geoProp(prop::kIy, fe.curGeo), m.geoProp(prop::kIz, fe.curGeo)};
}

// Raises code when |v| is at or below the zero tolerance.
void require(Session& s, float v, int code) {
  // The code is raised but not returned, so the formula still runs to its end. Properties enter
  // the formulas as factors and not as divisors, so a zero gives zero terms there.
  if (std::fabs(v) <= tinyOf(s)) raiseError(s, code);
}

// The inputs of a planar beam formula.
struct Planar {
  // a1 * a3 is the rigidity along the axis, EA in plane 1 and GJ in the others; a2 is the second
  // moment of area for bending.
  float a1, a2, a3, E, D, area, L;
};

Planar planarInputs(Session& s, int plane) {
  Props p = propsOf(s);
  Planar q{};
  // Plane 1 joins axial force with bending about z, the other planes join torsion with bending
  // about y. In 3-D the two sets together make the full beam.
  if (plane == 1) {
    q.a1 = p.E;
    q.a2 = p.iz;
    q.a3 = p.area;
  } else {
    q.a1 = p.G;
    q.a2 = p.iy;
    q.a3 = p.jx;
  }
  q.E = p.E;
  q.D = p.D;
  q.area = p.area;
  q.L = s.fe.length;
  return q;
}

// Zero-property checks of a planar beam formula (12..14 plane 1, 15..17
// planes 2 and 3, 18 the density of a mass matrix).
void checkPlanar(Session& s, const Planar& q, int kindCode, int plane) {
  if (kindCode == kind::kStiffness) {
    int base = plane == 1 ? 12 : 15;
    require(s, q.a1, base);
    require(s, q.a2, base + 1);
    require(s, q.a3, base + 2);
  } else if (kindCode == kind::kMass) {
    require(s, q.D, 18);
  }
}

// The two-node beam in its plane: lower triangle, then the sign of the
// slope for bending about y, then the upper triangle.
void beam2Formula(int k, const Planar& q, float* t, int ld, int plane) {
  // Rows and columns count from 1 and the storage is by columns. Positions 1 and 4 are axial or
  // torsional, 2 and 5 deflections, 3 and 6 rotations.
  auto M = [&](int i, int j) -> float& { return t[(j - 1) * ld + (i - 1)]; };
  zero(t, ld, 6);
  const float L = q.L;
  if (k == kind::kStiffness) {
    float ka = q.a1 * q.a3 / L;
    float b = q.E * q.a2 / L;
    // With E * a2 = 2.0e4 and L = 2, b is 1.0e4, c6 = 6EI/L^2 is 3.0e4 and c12 = 12EI/L^3 is
    // 3.0e4.
    float c6 = 6.0f * b / L;
    float c12 = 2.0f * c6 / L;
    M(1, 1) = M(4, 4) = ka;
    M(4, 1) = -ka;
    M(2, 2) = M(5, 5) = c12;
    M(5, 2) = -c12;
    M(3, 2) = M(6, 2) = c6;
    M(5, 3) = M(6, 5) = -c6;
    M(3, 3) = M(6, 6) = 4.0f * b;
    M(6, 3) = 2.0f * b;
  } else if (k == kind::kMass) {
    float m = L * q.D * q.a3 / 6.0f;
    M(1, 1) = M(4, 4) = 2.0f * m;
    M(4, 1) = m;
    // Consistent mass: the deflection entries 156, 156, 54 and 54 add up to 420, so together they
    // give back the mass L * D * area.
    float c = L * q.D * q.area / 420.0f;
    M(2, 2) = M(5, 5) = 156.0f * c;
    M(3, 2) = 22.0f * L * c;
    M(5, 2) = 54.0f * c;
    M(6, 2) = -13.0f * L * c;
    M(3, 3) = M(6, 6) = 4.0f * L * L * c;
    M(5, 3) = 13.0f * L * c;
    M(6, 3) = -3.0f * L * L * c;
    M(6, 5) = -22.0f * L * c;
  } else if (k == kind::kGeometric) {
    // Geometric stiffness for a unit axial force; positions 1 and 4 stay zero.
    M(2, 2) = M(5, 5) = 1.2f / L;
    M(5, 2) = -1.2f / L;
    M(3, 2) = M(6, 2) = 0.1f;
    M(5, 3) = M(6, 5) = -0.1f;
    M(3, 3) = M(6, 6) = 0.4f * L / 3.0f;
    M(6, 3) = -0.1f * L / 3.0f;
  }
  if (plane != 1) {
    // A positive rotation about y gives a falling deflection where one about z gives a rising one,
    // so the four terms that couple deflection and rotation change sign. This precedes the copy
    // below, so both triangles get the new signs.
    M(3, 2) = -M(3, 2);
    M(5, 3) = -M(5, 3);
    M(6, 2) = -M(6, 2);
    M(6, 5) = -M(6, 5);
  }
  for (int j = 2; j <= 6; ++j)
    for (int i = 1; i < j; ++i) M(i, j) = M(j, i);
}

// One coefficient of the three-node tables: entry (i, j) of the upper
// triangle and its factor code.
struct Coef {
  int i, j;
  float v;
};

// Bending parts of the three-node beam, upper triangle.  Stiffness factors:
// c3 for (2,2)-type translation pairs, c2 for translation-rotation, c1 for
// rotation pairs; mass factors m, m·h, m·h² likewise; the geometric
// stiffness 1/h, 1 and h.
constexpr Coef kBeam3Bend[] = {
    {2, 2, 0}, {8, 8, 0}, {5, 5, 0}, {2, 5, 0}, {5, 8, 0}, {2, 8, 0},   // translation pairs
    {3, 3, 0}, {9, 9, 0}, {6, 6, 0}, {3, 6, 0}, {6, 9, 0}, {3, 9, 0},   // rotation pairs
    {2, 3, 0}, {8, 9, 0}, {2, 6, 0}, {6, 8, 0}, {3, 5, 0}, {5, 9, 0},   // couplings
    {2, 9, 0}, {3, 8, 0},
};
// The three tables run parallel to kBeam3Bend: entry 3, counted from 0, belongs to the pair (2, 5)
// and is -12.8 for stiffness. A change of order must be made in all four arrays, as the assertions
// below compare lengths alone. A check on the values: 18.185714 - 12.8 - 5.385714 = 0, since
// moving the whole beam sideways takes no force.
constexpr float kStiffBend[] = {18.185714f, 18.185714f, 25.6f,      -12.8f,     -12.8f,
                                -5.385714f, 4.742857f,  4.742857f,  18.285714f, 4.571428f,
                                4.571428f,  0.542857f,  8.128571f,  -8.128571f, 13.714285f,
                                -13.714285f, -6.4f,     6.4f,       1.728571f,  -1.728571f};
constexpr float kMassBend[] = {0.301875902f,  0.301875902f,  0.812698431f,  0.126984122f,  0.126984122f,
                               0.037806638f,  0.004617605f,  0.004617605f,  0.073881669f,  -0.006926407f,
                               -0.006926407f, -0.001731602f, 0.032900433f,  -0.032900433f, -0.046176046f,
                               0.046176046f,  0.025396824f,  -0.025396824f, -0.008369408f, 0.008369408f};
constexpr float kGeomBend[] = {1.323809505f,  1.323809505f,  2.438095165f,  -1.219047583f, -1.219047583f,
                               -0.104761922f, 0.08888888889f, 0.08888888889f, 0.812698466f,  -0.025396822f,
                               -0.025396822f, -0.015873015f, 0.061904757f,  -0.061904757f, 0.380952397f,
                               -0.380952397f, -0.076190467f, 0.076190467f,  -0.01428571f,  0.01428571f};
static_assert(std::size(kBeam3Bend) == std::size(kStiffBend));
static_assert(std::size(kBeam3Bend) == std::size(kMassBend));
static_assert(std::size(kBeam3Bend) == std::size(kGeomBend));

bool isTranslation(int pos) { return pos == 2 || pos == 5 || pos == 8; }

// The three-node beam in its plane (upper triangle, sign change for bending
// about y, lower triangle).
void beam3Formula(int k, const Planar& q, float* t, int ld, int plane) {
  // Here the upper triangle is filled first and copied down at the end, the reverse of
  // beam2Formula. The nodes are first end, middle and second end, each with an axial or torsional
  // position, a deflection and a rotation.
  auto M = [&](int i, int j) -> float& { return t[(j - 1) * ld + (i - 1)]; };
  zero(t, ld, 9);
  const float h = q.L / 2.0f;
  if (k == kind::kStiffness || k == kind::kMass) {
    // Axial or torsional part at positions 1, 4, 7.
    if (k == kind::kStiffness) {
      // The row 7, -8, 1 sums to zero, so a rigid shift gives no force. As h is half the length, 1
      // / (6h) equals 1 / (3L).
      float ct = q.a1 * q.a3 / (6.0f * h);
      M(1, 1) = M(7, 7) = 7.0f * ct;
      M(4, 4) = 16.0f * ct;
      M(1, 4) = M(4, 7) = -8.0f * ct;
      M(1, 7) = ct;
    } else {
      // The nine entries add up to 30m / 15 = 2m, which is D * a3 * L, the whole element.
      float m = q.D * q.a3 * h;
      M(1, 1) = M(7, 7) = 4.0f * m / 15.0f;
      M(4, 4) = 16.0f * m / 15.0f;
      M(1, 4) = M(4, 7) = 2.0f * m / 15.0f;
      M(1, 7) = -m / 15.0f;
    }
  }
  if (k == kind::kStiffness || k == kind::kMass || k == kind::kGeometric) {
    const float* table = k == kind::kStiffness ? kStiffBend : k == kind::kMass ? kMassBend : kGeomBend;
    for (size_t c = 0; c < std::size(kBeam3Bend); ++c) {
      int i = kBeam3Bend[c].i, j = kBeam3Bend[c].j;
      // The number of rotations in the pair picks the power of h. For (2, 3), one deflection and
      // one rotation, the stiffness factor is E * a2 / h^2, the mass factor m * h and the
      // geometric factor 1.
      int rotations = (isTranslation(i) ? 0 : 1) + (isTranslation(j) ? 0 : 1);
      float factor = 0.0f;
      if (k == kind::kStiffness) {
        float c1 = q.E * q.a2 / h;
        factor = rotations == 0 ? c1 / (h * h) : rotations == 1 ? c1 / h : c1;
      } else if (k == kind::kMass) {
        float m = q.D * q.area * h;
        factor = rotations == 0 ? m : rotations == 1 ? m * h : m * h * h;
      } else {
        factor = rotations == 0 ? 1.0f / h : rotations == 1 ? 1.0f : h;
      }
      M(i, j) = table[c] * factor;
    }
  }
  if (plane != 1) {
    constexpr int kCouplings[9][2] = {{2, 3}, {2, 6}, {2, 9}, {3, 5}, {3, 8}, {5, 6}, {5, 9}, {6, 8}, {8, 9}};
    for (const auto& c : kCouplings) M(c[0], c[1]) = -M(c[0], c[1]);
  }
  for (int j = 2; j <= 9; ++j)
    for (int i = 1; i < j; ++i) M(j, i) = M(i, j);
}

void showProgress(Session& s, int elemNumber, int type) {
  Console& con = s.screen.con;
  const int top = con.windowTop(), left = con.windowLeft(), bottom = con.windowBottom(), right = con.windowRight();
  const int row = con.positionRow(), col = con.positionCol();
  const int fg = con.textColor(), bg = con.background();
  con.setWindow(1, 1, 1, 80);
  con.setTextColor(s.screen.highlightColor);
  con.setBackground(s.screen.menuBackground);
  con.setPosition(1, 40);
  con.write(fmt::format("(I4)", elemNumber));
  con.setPosition(1, 52);
  con.write(elementTypeName(type));
  con.setWindow(top, left, bottom, right);
  con.setPosition(row, col);
  con.setTextColor(fg);
  con.setBackground(bg);
}

// Nodal-system entry of node n, 0 when none.
int nodalEntryOf(Session& s, int n) {
  FeModel m(s);
  int count = std::min<int>(s.fe.nodalSysCount(), 64);
  // A negative node index marks an entry that still waits for its angles from a member, so both
  // signs count as a match.
  for (int k = 1; k <= count; ++k) {
    int v = m.nodalSysNode(k);
    if (v == n || v == -n) return k;
  }
  return 0;
}

// True for a node position whose single DOF is the element-axial
// displacement of a three-node bar's middle node.
bool isAxialMiddle(FeState& fe, int p) { return fe.curType == etype::kBar3 && p == 2; }

// Rigid-link expansion of EK: N (order × new order) maps the master's DOFs
// onto the element DOFs of each constraint-set member.
void applyRigidLinks(Session& s) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int sp = spaceOf(fe);
  if (sp == space::k1D) return;
  std::fill(fe.nData.begin(), fe.nData.end(), 0.0f);
  const uint8_t full = Tables::beamMask[sp];
  // r counts the rows used by the element's own DOFs, c the columns of the expanded matrix. A 2-D
  // bar with two DOFs per node and a slave at its second end goes from order 4 to 5, as the master
  // brings dx, dy and rz.
  int r = 0, c = 0;
  bool expanded = false;
  for (int p = 1; p <= fe.nodesOfType; ++p) {
    const int node = fe.curNode[p];
    const uint8_t mask = fe.ekMask[p];
    const int cnt = dofCount(mask);
    int master = 0;
    if ((fe.curFlags[p] & nodeflag::kSetMember) && !isAxialMiddle(fe, p))
      master = analysis::setMasterOf(m, fe, node);
    // The node keeps its own DOFs, as an identity block, when it has no master, is the master
    // itself, or its block would not fit within kEkDim.
    if (master == 0 || master == node || r + cnt > kEkDim || c + dofCount(full) > kEkDim) {
      for (int i = 1; i <= cnt; ++i) fe.n(r + i, c + i) = 1.0f;
      r += cnt;
      c += cnt;
      continue;
    }
    const float ox = m.nodeXYZ(1, node) - m.nodeXYZ(1, master);
    const float oy = m.nodeXYZ(2, node) - m.nodeXYZ(2, master);
    const float oz = m.nodeXYZ(3, node) - m.nodeXYZ(3, master);
    for (int d = 1; d <= 7; ++d) {
      int row = dofPosition(mask, d);
      if (row == 0) continue;
      int col = dofPosition(full, d);
      if (col != 0) fe.n(r + row, c + col) = 1.0f;
      // Small rotations of the master carry the member along its offset.
      auto put = [&](int rotDof, float v) {
        int cc = dofPosition(full, rotDof);
        if (cc != 0) fe.n(r + row, c + cc) += v;
      };
      if (sp == space::k2D) {
        // A member 2 above its master has oy = 2, so a master rotation rz of 0.01 moves it by
        // -0.02 in x.
        if (d == 1) put(6, -oy);
        if (d == 2) put(6, ox);
      } else if (sp == space::k3D) {
        if (d == 1) { put(5, oz); put(6, -oy); }
        if (d == 2) { put(4, -oz); put(6, ox); }
        if (d == 3) { put(4, oy); put(5, -ox); }
      } else {  // grid: dz = dz_master + rx·dy − ry·dx
        if (d == 3) { put(4, oy); put(5, -ox); }
      }
    }
    // From here on the position stands for the master with the full set of DOFs;
    // buildNodalRotation reads these two fields and not curNode.
    fe.ekMask[p] = full;
    fe.ekNode[p] = master;
    r += cnt;
    c += dofCount(full);
    expanded = true;
  }
  if (!expanded) return;
  congruence(fe.ekData.data(), fe.nData.data(), fe.order, c);
  fe.order = c;
}

// Resolves a nodal system still waiting for a member's angles from the
// current element, and prints it.
void resolveDeferred(Session& s, int entry, int node) {
  FeModel m(s);
  FeState& fe = s.fe;
  // A positive index means the angles are already there: the first element that settles them does
  // so for later ones too.
  if (m.nodalSysNode(entry) >= 0) return;
  const bool saved = fe.anglesMode;
  // With anglesMode set, elementGeometry stops before it rebuilds T. The angles come back in
  // radians and are stored in degrees, as nodalRotationBlock expects.
  fe.anglesMode = true;
  int rc = elementGeometry(s);
  fe.anglesMode = saved;
  if (rc != 0) return;
  for (int a = 1; a <= 3; ++a) m.nodalSysAngle(a, entry) = fe.angles[a] * kDegPerRad;
  m.nodalSysNode(entry) = static_cast<int8_t>(node);
  printf77(s, "(' Rotated NodePoint ',I4,4X,'Euler Angles: ',3F9.3)", static_cast<int>(m.nodeNumber(node)),
           static_cast<float>(m.nodalSysAngle(1, entry)), static_cast<float>(m.nodalSysAngle(2, entry)),
           static_cast<float>(m.nodalSysAngle(3, entry)));
}

}  // namespace

const char* elementTypeName(int type) {
  static const char* const names[] = {"      ", "Bar2  ", "Bar3  ", "Beam2 ", "Beam3 ", "Axial2", "Axial3"};
  return type >= 1 && type <= 6 ? names[type] : names[0];
}

// Turns angles in degrees into the block of one node. In 2-D with a3 = 90 the dx and dy part is
// {0, -1}, {1, 0}, so the nodal x axis points along global y. In the grid the first row is dz,
// which does not turn, and rx and ry follow.
std::array<std::array<float, 3>, 3> nodalRotationBlock(int sp, float a1, float a2, float a3) {
  std::array<std::array<float, 3>, 3> b{};
  const float al = a1 * kRadPerDeg, be = a2 * kRadPerDeg, ga = a3 * kRadPerDeg;
  const float ca = std::cos(al), sa = std::sin(al), cb = std::cos(be), sb = std::sin(be);
  const float cg = std::cos(ga), sg = std::sin(ga);
  if (sp == space::k3D) {
    // Rows of the direction-cosine matrix are the nodal axes; the block
    // holds them as columns so that u_global = N · u_nodal.
    const float rows[3][3] = {
        {cg * cb, sg, cg * sb},
        {-ca * sg * cb - sa * sb, ca * cg, sa * cb - ca * sg * sb},
        {sa * sg * cb - ca * sb, -sa * cg, ca * cb + sa * sg * sb},
    };
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b[i][j] = rows[j][i];
  } else if (sp == space::kGrid) {
    b[0][0] = 1.0f;
    b[1][1] = cg;
    b[1][2] = -sg;
    b[2][1] = sg;
    b[2][2] = cg;
  } else {
    b[0][0] = cg;
    b[0][1] = -sg;
    b[1][0] = sg;
    b[1][1] = cg;
    b[2][2] = 1.0f;
  }
  return b;
}

// Fills the cur fields for element e and must come before the geometry and the formulas. It fails
// with 43, 44 or 45 when the material, the property or a node of the element has no definition.
int loadElement(Session& s, int e) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int sp = spaceOf(fe);
  const int t = m.elemType(e);
  const bool known = t >= 1 && t <= 6;
  fe.curElem = e;
  fe.curType = t;
  fe.curMat = m.elemMat(e);
  fe.curGeo = m.elemGeo(e);
  fe.nodesOfType = known ? Tables::nodesPerType[t] : 0;
  fe.typeMask = known ? Tables::dofMask[sp][t] : 0;
  fe.order = known ? Tables::order[sp][t] : 0;
  if (m.matDefCount(fe.curMat) <= 0) return raiseError(s, 43);
  if (m.geoDefCount(fe.curGeo) <= 0) return raiseError(s, 44);
  for (int p = 1; p <= 6; ++p) {
    int n = m.elemNode(p, e);
    fe.curNode[p] = n;
    fe.curFlags[p] = 0;
    if (n == 0) continue;
    if (m.nodeDefCount(n) <= 0) return raiseError(s, 45);
    fe.curFlags[p] = static_cast<uint8_t>(m.nodeFlags(n));
  }
  fe.ekMask.fill(0);
  fe.ekNode.fill(0);
  for (int p = 1; p <= fe.nodesOfType; ++p) {
    fe.ekNode[p] = fe.curNode[p];
    fe.ekMask[p] = fe.typeMask;
  }
  // The middle node of a three-node bar has the displacement along the bar as its single DOF,
  // which is why bar3 places the second end right after it.
  if (t == etype::kBar3 && sp != space::kGrid && sp != space::k1D) fe.ekMask[2] = 0x40;
  return 0;
}

// Derives length, rotation R and angles from the end nodes, and T unless anglesMode is set. The
// rows of R are the element axes in global components.
int elementGeometry(Session& s) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int sp = spaceOf(fe);
  // The last node of the type is the second end, so a middle node plays no part here, and the
  // entry after it is the reference node: beam2 with nodes 1 2 3 runs from 1 to 2 and is oriented
  // by 3.
  const int last = std::clamp(fe.nodesOfType, 1, 6);
  const int n1 = fe.curNode[1], n2 = fe.curNode[last];
  const int nr = last < 6 ? fe.curNode[last + 1] : 0;
  if (n2 == 0 || n1 == 0) return raiseError(s, 125);
  const float dx = m.nodeXYZ(1, n2) - m.nodeXYZ(1, n1);
  const float dy = m.nodeXYZ(2, n2) - m.nodeXYZ(2, n1);
  const float dz = m.nodeXYZ(3, n2) - m.nodeXYZ(3, n1);
  std::fill(fe.rData.begin(), fe.rData.end(), 0.0f);
  fe.r(1, 1) = fe.r(2, 2) = fe.r(3, 3) = 1.0f;
  int blockSize = 0;
  float L = 0.0f;
  fe.angles.fill(0.0f);
  if (sp == space::k1D) {
    L = std::fabs(dx);
    if (L < kMinLength) return raiseError(s, 126);
    fe.r(1, 1) = fe.r(2, 2) = dx < 0.0f ? -1.0f : 1.0f;
    fe.length2 = L * L;
  } else if (sp == space::k2D || sp == space::kGrid) {
    const float L2 = dx * dx + dy * dy;
    L = std::sqrt(L2);
    if (L < kMinLength) return raiseError(s, 126);
    fe.length2 = L2;
    const float c = dx / L, sn = dy / L;
    if (sp == space::k2D) {
      fe.r(1, 1) = c;
      fe.r(1, 2) = sn;
      fe.r(2, 1) = -sn;
      fe.r(2, 2) = c;
      blockSize = 2;
    } else {
      fe.r(2, 2) = c;
      fe.r(2, 3) = sn;
      fe.r(3, 2) = -sn;
      fe.r(3, 3) = c;
      blockSize = 3;
    }
    fe.angles[3] = std::atan2(sn, c);
  } else {
    const float L2 = dx * dx + dy * dy + dz * dz;
    L = std::sqrt(L2);
    if (L < kMinLength) return raiseError(s, 126);
    fe.length2 = L2;
    const float cx = dx / L, cy = dy / L, cz = dz / L;
    float ux = 0, uy = 0, uz = 0;
    if (nr != 0) {
      ux = m.nodeXYZ(1, nr) - m.nodeXYZ(1, n1);
      uy = m.nodeXYZ(2, nr) - m.nodeXYZ(2, n1);
      uz = m.nodeXYZ(3, nr) - m.nodeXYZ(3, n1);
    }
    const float unorm = std::sqrt(ux * ux + uy * uy + uz * uz);
    const float D = std::sqrt(cx * cx + cz * cz);
    blockSize = 3;
    if (D < kVerticalLimit) {
      // The first axis is plus or minus y. With no usable reference node an upward member, sy = 1,
      // gets its second axis along -x and its third along z.
      const float sy = cy;
      fe.r(1, 1) = 0;
      fe.r(1, 2) = sy;
      fe.r(1, 3) = 0;
      fe.r(2, 1) = -sy;
      fe.r(2, 2) = 0;
      fe.r(2, 3) = 0;
      fe.r(3, 1) = 0;
      fe.r(3, 2) = 0;
      fe.r(3, 3) = 1;
      float ca = 1.0f, sa = 0.0f;
      const float q = std::sqrt(ux * ux + uz * uz);
      // A reference node straight above or below node 1 says nothing about
      // the orientation: the member is placed as without one.
      if (nr != 0 && q > 1.0e-6f * unorm && q > 0.0f) {
        ca = -ux * sy / q;
        sa = uz / q;
        fe.r(2, 1) = -sy * ca;
        fe.r(2, 3) = sa;
        fe.r(3, 1) = sy * sa;
        fe.r(3, 3) = ca;
      }
      fe.angles[1] = nr != 0 ? std::atan2(sa, ca) : 0.0f;
      fe.angles[2] = 0.0f;
      fe.angles[3] = cy < 0.0f ? -kHalfPi : kHalfPi;
    } else {
      // Without a reference node the third axis stays at right angles to y. A member along x, with
      // cx = D = 1, gets the global axes unchanged.
      fe.r(1, 1) = cx;
      fe.r(1, 2) = cy;
      fe.r(1, 3) = cz;
      fe.r(2, 1) = -cx * cy / D;
      fe.r(2, 2) = D;
      fe.r(2, 3) = -cy * cz / D;
      fe.r(3, 1) = -cz / D;
      fe.r(3, 2) = 0;
      fe.r(3, 3) = cx / D;
      float ca = 1.0f, sa = 0.0f;
      bool useRef = false;
      if (nr != 0) {
        // p and q are the parts of the reference direction along the second and third axis found
        // above. Their size is judged relative to unorm, so the test does not depend on the units
        // of length.
        const float p = fe.r(2, 1) * ux + fe.r(2, 2) * uy + fe.r(2, 3) * uz;
        const float q = fe.r(3, 1) * ux + fe.r(3, 2) * uy + fe.r(3, 3) * uz;
        const float w = std::sqrt(p * p + q * q);
        // A reference node on the member axis leaves the orientation open:
        // the member is placed as without one.
        if (w > 1.0e-6f * unorm && w > 0.0f) {
          ca = p / w;
          sa = q / w;
          useRef = true;
        }
      }
      if (useRef) {
        // Turns the second and third axis about the member by the angle of ca and sa, so the
        // reference node ends up in the plane of the first two axes, on the positive side of the
        // second.
        fe.r(2, 1) = (-cx * cy * ca - cz * sa) / D;
        fe.r(2, 2) = D * ca;
        fe.r(2, 3) = (-cy * cz * ca + cx * sa) / D;
        fe.r(3, 1) = (cx * cy * sa - cz * ca) / D;
        fe.r(3, 2) = -D * sa;
        fe.r(3, 3) = (cy * cz * sa + cx * ca) / D;
      }
      // Roll about the member, heading in the xz plane and rise above it, in radians.
      fe.angles[1] = std::atan2(sa, ca);
      fe.angles[2] = std::atan2(std::clamp(cz / D, -1.0f, 1.0f), std::clamp(cx / D, -1.0f, 1.0f));
      fe.angles[3] = std::atan2(cy, D);
    }
  }
  fe.length = L;
  if (sp == space::kGrid) fe.angles[1] = fe.angles[2] = 0.0f;
  if (fe.anglesMode) return 0;
  // T = identity of order n with the R blocks of the type in this space.
  const int n = std::min(fe.order, kEkDim);
  std::fill(fe.tData.begin(), fe.tData.end(), 0.0f);
  for (int i = 1; i <= n; ++i) fe.t(i, i) = 1.0f;
  if (blockSize > 0 && fe.curType >= 1 && fe.curType <= 4) {
    for (int b : Tables::blockStarts[sp][fe.curType]) {
      if (b == 0) break;
      for (int i = 1; i <= blockSize; ++i)
        for (int j = 1; j <= blockSize; ++j)
          if (b + i - 1 <= n && b + j - 1 <= n) fe.t(b + i - 1, b + j - 1) = fe.r(i, j);
    }
  }
  return 0;
}

// T takes global displacements to element ones, so Tᵀ · EK · T acts on global ones.
void transformToGlobal(FeState& fe) { congruence(fe.ekData.data(), fe.tData.data(), fe.order, fe.order); }

// Writes the matrix in element axes, where displacement along the bar alone has terms; the
// transverse rows stay zero until transformToGlobal spreads them.
int bar2(Session& s) {
  FeState& fe = s.fe;
  const int sp = spaceOf(fe);
  if (sp == space::kGrid) return raiseError(s, 11);
  // Index of the second end's axial DOF: an end has as many DOFs as the space has dimensions, so p
  // is 2, 3 or 4.
  const int n = fe.order, p = sp + 1;
  zero(fe.ekData.data(), kEkDim, n);
  Props q = propsOf(s);
  require(s, q.area, 8);
  const float L = fe.length;
  if (fe.matrixKind == kind::kStiffness) {
    require(s, q.E, 9);
    float k = q.E * q.area / L;
    fe.ek(1, 1) = fe.ek(p, p) = k;
    fe.ek(1, p) = fe.ek(p, 1) = -k;
  } else if (fe.matrixKind == kind::kMass) {
    require(s, q.D, 10);
    float m = L * q.D * q.area / 6.0f;
    fe.ek(1, 1) = fe.ek(p, p) = 2.0f * m;
    fe.ek(1, p) = fe.ek(p, 1) = m;
  }
  return 0;
}

int bar3(Session& s) {
  FeState& fe = s.fe;
  const int sp = spaceOf(fe);
  if (sp == space::kGrid) return raiseError(s, 11);
  const int n = fe.order;
  // Node 1 takes as many places as the space has dimensions, the middle node takes one. In 3-D
  // these are 1 to 3 and 4, and the second end starts at 5.
  const int p2 = sp == space::k1D ? 2 : sp == space::k2D ? 3 : 4;
  const int p3 = p2 + 1;
  zero(fe.ekData.data(), kEkDim, n);
  Props q = propsOf(s);
  require(s, q.area, 8);
  const float h = fe.length / 2.0f;
  auto sym = [&](int i, int j, float v) { fe.ek(i, j) = fe.ek(j, i) = v; };
  if (fe.matrixKind == kind::kStiffness) {
    require(s, q.E, 9);
    float c = q.E * q.area / (6.0f * h);
    sym(1, 1, 7.0f * c);
    sym(p3, p3, 7.0f * c);
    sym(p2, p2, 16.0f * c);
    sym(1, p2, -8.0f * c);
    sym(p2, p3, -8.0f * c);
    sym(1, p3, c);
  } else if (fe.matrixKind == kind::kMass) {
    require(s, q.D, 10);
    float m = q.D * q.area * h / 15.0f;
    sym(1, 1, 4.0f * m);
    sym(p3, p3, 4.0f * m);
    sym(p2, p2, 16.0f * m);
    sym(1, p2, 2.0f * m);
    sym(p2, p3, 2.0f * m);
    sym(1, p3, -m);
  }
  return 0;
}

void beam2Planar(Session& s, float* target, int ld, int plane) {
  Planar q = planarInputs(s, plane);
  checkPlanar(s, q, s.fe.matrixKind, plane);
  beam2Formula(s.fe.matrixKind, q, target, ld, plane);
}

void beam3Planar(Session& s, float* target, int ld, int plane) {
  Planar q = planarInputs(s, plane);
  checkPlanar(s, q, s.fe.matrixKind, plane);
  beam3Formula(s.fe.matrixKind, q, target, ld, plane);
}

int axial2(Session& s) {
  FeState& fe = s.fe;
  const int n = fe.order;
  if (n == 0) return 0;
  zero(fe.ekData.data(), kEkDim, n);
  Props q = propsOf(s);
  require(s, q.area, 5);
  const float L = fe.length;
  auto M = [&](int i, int j) -> float& { return fe.ek(i, j); };
  if (fe.matrixKind == kind::kStiffness) {
    require(s, q.E, 6);
    float k = q.E * q.area;
    // The same pattern as the geometric stiffness in beam2Formula, multiplied by EA, with the
    // axial positions left out: 1 and 3 are deflections, 2 and 4 rotations.
    M(1, 1) = M(3, 3) = 1.2f * k / L;
    M(3, 1) = -1.2f * k / L;
    M(2, 1) = M(4, 1) = 0.1f * k;
    M(3, 2) = M(4, 3) = -0.1f * k;
    M(2, 2) = M(4, 4) = 4.0f * k * L / 30.0f;
    M(4, 2) = -k * L / 30.0f;
  } else if (fe.matrixKind == kind::kMass) {
    require(s, q.D, 7);
    float c = L * q.D * q.area / 420.0f;
    M(1, 1) = M(3, 3) = 156.0f * c;
    M(2, 1) = 22.0f * L * c;
    M(3, 1) = 54.0f * c;
    M(4, 1) = -13.0f * L * c;
    M(2, 2) = M(4, 4) = 4.0f * L * L * c;
    M(3, 2) = 13.0f * L * c;
    M(4, 2) = -3.0f * L * L * c;
    M(4, 3) = -22.0f * L * c;
  }
  for (int j = 2; j <= 4; ++j)
    for (int i = 1; i < j; ++i) M(i, j) = M(j, i);
  return 0;
}

int axial3(Session& s) {
  FeState& fe = s.fe;
  const int n = fe.order;
  if (n == 0) return 0;
  zero(fe.ekData.data(), kEkDim, n);
  Props p = propsOf(s);
  require(s, p.area, 5);
  Planar q{p.E, 0.0f, p.area, p.E, p.D, p.area, fe.length};
  std::array<float, kPlanarDim * kPlanarDim> w{};
  float scale = 1.0f;
  if (fe.matrixKind == kind::kStiffness) {
    require(s, p.E, 6);
    // The stiffness is the geometric matrix for a unit force times EA, hence the other kind in the
    // call. That formula and the mass formula do not read a2, so it may be zero in q.
    beam3Formula(kind::kGeometric, q, w.data(), kPlanarDim, 1);
    scale = p.E * p.area;
  } else if (fe.matrixKind == kind::kMass) {
    require(s, p.D, 7);
    beam3Formula(kind::kMass, q, w.data(), kPlanarDim, 1);
  } else {
    return 0;
  }
  // Drops positions 1, 4 and 7 of the planar beam: place 3 of the result is position 5, the
  // deflection of the middle node.
  constexpr int kPos[7] = {0, 2, 3, 5, 6, 8, 9};
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) fe.ek(i, j) = scale * w[(kPos[j] - 1) * kPlanarDim + (kPos[i] - 1)];
  return 0;
}

// Builds N, an identity apart from the nodes with their own coordinate system, and returns the
// number of nodes given a block. Zero lets the caller skip the product.
int buildNodalRotation(Session& s, float* dest, int ld) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int sp = spaceOf(fe);
  const int n = std::min(fe.order, ld);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) dest[(j - 1) * ld + (i - 1)] = i == j ? 1.0f : 0.0f;
  if (sp == space::k1D) return 0;
  int blocks = 0, offset = 0;
  for (int p = 1; p <= fe.nodesOfType; ++p) {
    const uint8_t mask = fe.ekMask[p];
    const int node = fe.ekNode[p];
    const int cnt = dofCount(mask);
    const bool own = node > 0 && (m.nodeFlags(node) & nodeflag::kOwnSystem);
    const int entry = own && !isAxialMiddle(fe, p) ? nodalEntryOf(s, node) : 0;
    if (entry != 0) {
      resolveDeferred(s, entry, node);
      auto b = nodalRotationBlock(sp, m.nodalSysAngle(1, entry), m.nodalSysAngle(2, entry),
                                  m.nodalSysAngle(3, entry));
      // The DOFs the block acts on: translations, and in 3-D the rotations
      // too; in the grid dz, rx, ry.
      int groups[2][3] = {{1, 2, 3}, {4, 5, 6}};
      if (sp == space::kGrid) groups[0][0] = 3, groups[0][1] = 4, groups[0][2] = 5;
      const int nGroups = sp == space::k3D ? 2 : 1;
      for (int g = 0; g < nGroups; ++g) {
        int pos[3];
        for (int k = 0; k < 3; ++k) pos[k] = dofPosition(mask, groups[g][k]);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            // A DOF missing from the mask is skipped; in 2-D dz has no position, so just the dx
            // and dy part of the block is used.
            if (pos[i] == 0 || pos[j] == 0) continue;
            int ri = offset + pos[i], cj = offset + pos[j];
            if (ri <= n && cj <= n) dest[(cj - 1) * ld + (ri - 1)] = b[i][j];
          }
      }
      ++blocks;
    }
    offset += cnt;
  }
  return blocks;
}

int applyNodalTransformations(Session& s) {
  FeState& fe = s.fe;
  FeModel m(s);
  bool members = false;
  for (int p = 1; p <= fe.nodesOfType; ++p)
    if (fe.curFlags[p] & nodeflag::kSetMember) members = true;
  // The links come first: their offsets are in global axes, and they replace ekNode and ekMask,
  // which the nodal rotation then reads.
  if (members) applyRigidLinks(s);
  // A position now stands for the node whose equations it uses: a
  // constraint-set member's are its master's, so it is the master's
  // coordinate system (not the member's flags) that decides the turn.
  bool rotated = false;
  for (int p = 1; p <= fe.nodesOfType; ++p) {
    const int node = fe.ekNode[p];
    if (node >= 1 && node <= blk::kMaxEntries && (m.nodeFlags(node) & nodeflag::kOwnSystem)) rotated = true;
  }
  if (rotated) {
    if (buildNodalRotation(s, fe.nData.data(), kEkDim) > 0)
      congruence(fe.ekData.data(), fe.nData.data(), fe.order, fe.order);
  }
  return 0;
}

int memberAngles(Session& s, int n1, int n2, std::array<float, 4>& angles) {
  FeState& fe = s.fe;
  // The whole state is copied because elementGeometry also overwrites the length and R. An error
  // it raises stays queued in s.ctl, which the restore does not touch.
  const FeState saved = fe;
  fe.curType = etype::kBar2;
  fe.nodesOfType = 2;
  fe.curNode.fill(0);
  fe.curNode[1] = n1;
  fe.curNode[2] = n2;
  fe.anglesMode = true;
  int rc = elementGeometry(s);
  angles = fe.angles;
  // Only the angles are wanted: the element being built stays as it was.
  fe = saved;
  return rc;
}

// selector picks the elements: positive for a single one, 0 for all, negative for the integer
// arguments of the command. For a single element the result is left in EK in element axes and sink
// is not called.
int computeElementMatrices(Session& s, int selector, ElementSink sink, void* context) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int count = std::min<int>(fe.elemCount(), blk::kMaxEntries);
  const bool single = selector > 0;
  fe.oneElementOnly = fe.elementAxesOnly = single;
  int list[std::max(kMaxInts, blk::kMaxEntries) + 1];
  int nList = 0;
  if (single) {
    list[nList++] = selector;
  } else if (selector == 0) {
    for (int e = 1; e <= count; ++e) list[nList++] = e;
  } else {
    for (int k = 1; k <= s.ctl.nInts && k <= kMaxInts; ++k) list[nList++] = s.ctl.argInts[k];
  }
  for (int k = 0; k < nList; ++k) {
    const int e = list[k];
    if (e < 1 || e > count) continue;
    if (loadElement(s, e)) return 1;
    const int sp = spaceOf(fe);
    int flagged = 0;
    for (int p = 1; p <= fe.nodesOfType; ++p)
      if (fe.curFlags[p] & (nodeflag::kOwnSystem | nodeflag::kSetMember)) ++flagged;
    if (single || fe.noNodalTransforms) flagged = 0;
    fe.elementAxesOnly = single || sp == space::k1D;
    if (elementGeometry(s)) return 1;
    // T itself is wanted: it is handed over in EK after the first element and the loop ends.
    if (fe.matrixKind == kind::kTransform) {
      std::copy(fe.tData.begin(), fe.tData.end(), fe.ekData.begin());
      return 0;
    }
    zero(fe.ekData.data(), kEkDim, std::min(fe.order, kEkDim));
    switch (fe.curType) {
      case etype::kBar2:
        if (bar2(s)) return 1;
        break;
      case etype::kBar3:
        if (bar3(s)) return 1;
        break;
      case etype::kBeam2:
      case etype::kBeam3: {
        const bool two = fe.curType == etype::kBeam2;
        auto planar = two ? beam2Planar : beam3Planar;
        const int pn = two ? 6 : 9;
        if (sp == space::k2D) {
          planar(s, fe.ekData.data(), kEkDim, 1);
        } else if (sp == space::k3D) {
          // Two planar matrices make the 3-D beam; the place tables say which of its DOFs each
          // planar position is.
          planar(s, fe.aData.data(), kPlanarDim, 1);
          planar(s, fe.bData.data(), kPlanarDim, 2);
          for (int j = 1; j <= pn; ++j)
            for (int i = 1; i <= pn; ++i) {
              fe.ek(Tables::placeA[i], Tables::placeA[j]) = fe.aData[(j - 1) * kPlanarDim + (i - 1)];
              fe.ek(Tables::placeB[i], Tables::placeB[j]) = fe.bData[(j - 1) * kPlanarDim + (i - 1)];
            }
        } else if (sp == space::kGrid) {
          planar(s, fe.aData.data(), kPlanarDim, 3);
          for (int j = 1; j <= pn; ++j)
            for (int i = 1; i <= pn; ++i)
              fe.ek(Tables::placeGrid[i], Tables::placeGrid[j]) = fe.aData[(j - 1) * kPlanarDim + (i - 1)];
        }
        break;
      }
      case etype::kAxial2:
        axial2(s);
        break;
      case etype::kAxial3:
        axial3(s);
        break;
      default:
        printf77(s, "(' Element',I4,' is not an acceptable type.')", static_cast<int>(m.elemNumber(e)));
        break;
    }
    if (!fe.elementAxesOnly) transformToGlobal(fe);
    if (flagged != 0) applyNodalTransformations(s);
    if (!fe.oneElementOnly) {
      if (sink) sink(s, context);
      showProgress(s, m.elemNumber(e), fe.curType);
    }
  }
  return 0;
}

}  // namespace velor
