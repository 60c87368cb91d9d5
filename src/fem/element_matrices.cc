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

int spaceOf(const FeState& fe) {
  int sp = fe.ndspace();
  return sp >= 1 && sp <= 4 ? sp : space::k2D;
}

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

// What one build reads (the model, the space, the zero tolerance) and the
// element it fills, with its codes.
struct Builder {
  FeModel m;
  const FeState& fe;
  int sp;
  float tiny;
  ElementMatrices& em;

  void raise(err::Code code) {
    if (em.codeCount < static_cast<int>(em.codes.size())) em.codes[em.codeCount++] = code;
  }
  // Raises code when |v| is at or below the zero tolerance.
  void require(float v, err::Code code) {
    if (std::fabs(v) <= tiny) raise(code);
  }
  int stop(err::Code code) {
    raise(code);
    em.result = 1;
    return 1;
  }
};

// Material and property values of the element.
struct Props {
  float E, G, D, area, jx, iy, iz;
};

Props propsOf(Builder& b) {
  FeModel& m = b.m;
  const int mat = b.em.material, geo = b.em.property;
  return Props{m.matProp(prop::kE, mat),     m.matProp(prop::kG, mat),   m.matProp(prop::kD, mat),
               m.geoProp(prop::kArea, geo),  m.geoProp(prop::kJx, geo),  m.geoProp(prop::kIy, geo),
               m.geoProp(prop::kIz, geo)};
}

// The inputs of a planar beam formula.
struct Planar {
  // a1 * a3 is the rigidity along the axis, EA in plane 1 and GJ in the others; a2 is the second
  // moment of area for bending.
  float a1, a2, a3, E, D, area, L;
};

Planar planarInputs(Builder& b, int plane) {
  Props p = propsOf(b);
  Planar q{};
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
  q.L = b.em.length;
  return q;
}

// Zero-property checks of a planar beam formula (12..14 plane 1, 15..17
// planes 2 and 3, 18 the density of a mass matrix).
void checkPlanar(Builder& b, const Planar& q, int kindCode, int plane) {
  if (kindCode == kind::kStiffness) {
    const bool aboutZ = plane == 1;
    b.require(q.a1, aboutZ ? err::kBeamNoE : err::kBeam3dNoG);
    b.require(q.a2, aboutZ ? err::kBeamNoIz : err::kBeam3dNoIy);
    b.require(q.a3, aboutZ ? err::kBeamNoArea : err::kBeam3dNoJx);
  } else if (kindCode == kind::kMass) {
    b.require(q.D, err::kBeamMassNoDensity);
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

// True for a node position whose single DOF is the element-axial
// displacement of a three-node bar's middle node.
bool isAxialMiddle(int type, int p) { return type == etype::kBar3 && p == 2; }

// --- Element and geometry ------------------------------------------------------

// The element's type, material, property, nodes, flags, masks and order.
int loadElement(Builder& b, int e) {
  FeModel& m = b.m;
  ElementMatrices& em = b.em;
  const int t = m.elemType(e);
  const bool known = t >= 1 && t <= 6;
  em.type = t;
  em.material = m.elemMat(e);
  em.property = m.elemGeo(e);
  em.nodesOfType = known ? Tables::nodesPerType[t] : 0;
  em.typeMask = known ? Tables::dofMask[b.sp][t] : 0;
  em.order = known ? Tables::order[b.sp][t] : 0;
  if (m.matDefCount(em.material) <= 0) return b.stop(err::kMaterialUndefined);
  if (m.geoDefCount(em.property) <= 0) return b.stop(err::kGeoPropertyUndefined);
  for (int p = 1; p <= 6; ++p) {
    int n = m.elemNode(p, e);
    em.node[p] = n;
    em.flags[p] = 0;
    if (n == 0) continue;
    if (m.nodeDefCount(n) <= 0) return b.stop(err::kNodepointUndefined);
    em.flags[p] = static_cast<uint8_t>(m.nodeFlags(n));
  }
  for (int p = 1; p <= em.nodesOfType; ++p) {
    em.eqNode[p] = em.node[p];
    em.dofMask[p] = em.typeMask;
  }
  if (t == etype::kBar3 && b.sp != space::kGrid && b.sp != space::k1D) em.dofMask[2] = 0x40;
  return 0;
}

// 1-D: the axis keeps its direction up to the sign of dx.
int lineGeometry(ElementMatrices& em, float dx) {
  const float L = std::fabs(dx);
  if (L < kMinLength) return err::kZeroLengthElement;
  em.r(1, 1) = em.r(2, 2) = dx < 0.0f ? -1.0f : 1.0f;
  em.length2 = L * L;
  em.length = L;
  return 0;
}

// 2-D and the grid: a turn about z (the grid's R acts on dz, rx, ry).
int planeGeometry(ElementMatrices& em, int sp, float dx, float dy, int& blockSize) {
  const float L2 = dx * dx + dy * dy;
  const float L = std::sqrt(L2);
  if (L < kMinLength) return err::kZeroLengthElement;
  em.length2 = L2;
  const float c = dx / L, sn = dy / L;
  if (sp == space::k2D) {
    em.r(1, 1) = c;
    em.r(1, 2) = sn;
    em.r(2, 1) = -sn;
    em.r(2, 2) = c;
    blockSize = 2;
  } else {
    em.r(2, 2) = c;
    em.r(2, 3) = sn;
    em.r(3, 2) = -sn;
    em.r(3, 3) = c;
    blockSize = 3;
  }
  em.angles[3] = std::atan2(sn, c);
  em.length = L;
  return 0;
}

// The vector from node 1 to the reference node, and its length.
struct Reference {
  bool given = false;
  float ux = 0, uy = 0, uz = 0, norm = 0;
};

// A 3-D member along global y (cy = ±1).
void verticalMember(ElementMatrices& em, float cy, const Reference& ref) {
  const float sy = cy;
  em.r(1, 1) = 0;
  em.r(1, 2) = sy;
  em.r(1, 3) = 0;
  em.r(2, 1) = -sy;
  em.r(2, 2) = 0;
  em.r(2, 3) = 0;
  em.r(3, 1) = 0;
  em.r(3, 2) = 0;
  em.r(3, 3) = 1;
  float ca = 1.0f, sa = 0.0f;
  const float q = std::sqrt(ref.ux * ref.ux + ref.uz * ref.uz);
  // A reference node straight above or below node 1 says nothing about
  // the orientation: the member is placed as without one.
  if (ref.given && q > 1.0e-6f * ref.norm && q > 0.0f) {
    ca = -ref.ux * sy / q;
    sa = ref.uz / q;
    em.r(2, 1) = -sy * ca;
    em.r(2, 3) = sa;
    em.r(3, 1) = sy * sa;
    em.r(3, 3) = ca;
  }
  em.angles[1] = ref.given ? std::atan2(sa, ca) : 0.0f;
  em.angles[2] = 0.0f;
  em.angles[3] = cy < 0.0f ? -kHalfPi : kHalfPi;
}

// A 3-D member in any other direction, turned about its axis towards the
// reference node.
void generalMember(ElementMatrices& em, float cx, float cy, float cz, float D, const Reference& ref) {
  em.r(1, 1) = cx;
  em.r(1, 2) = cy;
  em.r(1, 3) = cz;
  em.r(2, 1) = -cx * cy / D;
  em.r(2, 2) = D;
  em.r(2, 3) = -cy * cz / D;
  em.r(3, 1) = -cz / D;
  em.r(3, 2) = 0;
  em.r(3, 3) = cx / D;
  float ca = 1.0f, sa = 0.0f;
  bool useRef = false;
  if (ref.given) {
    const float p = em.r(2, 1) * ref.ux + em.r(2, 2) * ref.uy + em.r(2, 3) * ref.uz;
    const float q = em.r(3, 1) * ref.ux + em.r(3, 2) * ref.uy + em.r(3, 3) * ref.uz;
    const float w = std::sqrt(p * p + q * q);
    // A reference node on the member axis leaves the orientation open:
    // the member is placed as without one.
    if (w > 1.0e-6f * ref.norm && w > 0.0f) {
      ca = p / w;
      sa = q / w;
      useRef = true;
    }
  }
  if (useRef) {
    em.r(2, 1) = (-cx * cy * ca - cz * sa) / D;
    em.r(2, 2) = D * ca;
    em.r(2, 3) = (-cy * cz * ca + cx * sa) / D;
    em.r(3, 1) = (cx * cy * sa - cz * ca) / D;
    em.r(3, 2) = -D * sa;
    em.r(3, 3) = (cy * cz * sa + cx * ca) / D;
  }
  em.angles[1] = std::atan2(sa, ca);
  em.angles[2] = std::atan2(std::clamp(cz / D, -1.0f, 1.0f), std::clamp(cx / D, -1.0f, 1.0f));
  em.angles[3] = std::atan2(cy, D);
}

int spaceGeometry(FeModel& m, ElementMatrices& em, int n1, int nr, float dx, float dy, float dz) {
  const float L2 = dx * dx + dy * dy + dz * dz;
  const float L = std::sqrt(L2);
  if (L < kMinLength) return err::kZeroLengthElement;
  em.length2 = L2;
  const float cx = dx / L, cy = dy / L, cz = dz / L;
  Reference ref;
  if (nr != 0) {
    ref.given = true;
    ref.ux = m.nodeXYZ(1, nr) - m.nodeXYZ(1, n1);
    ref.uy = m.nodeXYZ(2, nr) - m.nodeXYZ(2, n1);
    ref.uz = m.nodeXYZ(3, nr) - m.nodeXYZ(3, n1);
  }
  ref.norm = std::sqrt(ref.ux * ref.ux + ref.uy * ref.uy + ref.uz * ref.uz);
  const float D = std::sqrt(cx * cx + cz * cz);
  if (D < kVerticalLimit)
    verticalMember(em, cy, ref);
  else
    generalMember(em, cx, cy, cz, D, ref);
  em.length = L;
  return 0;
}

// T = identity of the element's order with the R blocks of its type in
// this space.
void placeRotationBlocks(ElementMatrices& em, int sp, int blockSize) {
  const int n = std::min(em.order, kEkDim);
  std::fill(em.tData.begin(), em.tData.end(), 0.0f);
  for (int i = 1; i <= n; ++i) em.t(i, i) = 1.0f;
  if (blockSize <= 0 || em.type < 1 || em.type > 4) return;
  for (int b : Tables::blockStarts[sp][em.type]) {
    if (b == 0) break;
    for (int i = 1; i <= blockSize; ++i)
      for (int j = 1; j <= blockSize; ++j)
        if (b + i - 1 <= n && b + j - 1 <= n) em.t(b + i - 1, b + j - 1) = em.r(i, j);
  }
}

// Length, R, the orientation angles and (withT) T of the line from the
// element's first node to its last, turned by its reference node: 0, or the
// code that stops it (125 a node missing, 126 zero length).
int elementGeometry(FeModel& m, int sp, ElementMatrices& em, bool withT) {
  const int last = std::clamp(em.nodesOfType, 1, 6);
  const int n1 = em.node[1], n2 = em.node[last];
  const int nr = last < 6 ? em.node[last + 1] : 0;
  if (n2 == 0 || n1 == 0) return err::kElementLastNodeMissing;
  const float dx = m.nodeXYZ(1, n2) - m.nodeXYZ(1, n1);
  const float dy = m.nodeXYZ(2, n2) - m.nodeXYZ(2, n1);
  const float dz = m.nodeXYZ(3, n2) - m.nodeXYZ(3, n1);
  std::fill(em.rData.begin(), em.rData.end(), 0.0f);
  em.r(1, 1) = em.r(2, 2) = em.r(3, 3) = 1.0f;
  em.angles.fill(0.0f);
  int blockSize = 0;
  int code = 0;
  if (sp == space::k1D) {
    code = lineGeometry(em, dx);
  } else if (sp == space::k2D || sp == space::kGrid) {
    code = planeGeometry(em, sp, dx, dy, blockSize);
  } else {
    code = spaceGeometry(m, em, n1, nr, dx, dy, dz);
    blockSize = 3;
  }
  if (code != 0) return code;
  if (sp == space::kGrid) em.angles[1] = em.angles[2] = 0.0f;
  if (withT) placeRotationBlocks(em, sp, blockSize);
  return 0;
}

// --- The formulas ------------------------------------------------------------

// bar2 and bar3 stop with 11 in the grid space.
int bar2(Builder& b) {
  ElementMatrices& em = b.em;
  if (b.sp == space::kGrid) return b.stop(err::kBarInGridSpace);
  const int n = em.order, p = b.sp + 1;
  zero(em.ekData.data(), kEkDim, n);
  Props q = propsOf(b);
  b.require(q.area, err::kBarNoArea);
  const float L = em.length;
  if (em.kind == kind::kStiffness) {
    b.require(q.E, err::kBarNoE);
    float k = q.E * q.area / L;
    em.ek(1, 1) = em.ek(p, p) = k;
    em.ek(1, p) = em.ek(p, 1) = -k;
  } else if (em.kind == kind::kMass) {
    b.require(q.D, err::kBarMassNoDensity);
    float m = L * q.D * q.area / 6.0f;
    em.ek(1, 1) = em.ek(p, p) = 2.0f * m;
    em.ek(1, p) = em.ek(p, 1) = m;
  }
  return 0;
}

int bar3(Builder& b) {
  ElementMatrices& em = b.em;
  if (b.sp == space::kGrid) return b.stop(err::kBarInGridSpace);
  const int n = em.order;
  const int p2 = b.sp == space::k1D ? 2 : b.sp == space::k2D ? 3 : 4;
  const int p3 = p2 + 1;
  zero(em.ekData.data(), kEkDim, n);
  Props q = propsOf(b);
  b.require(q.area, err::kBarNoArea);
  const float h = em.length / 2.0f;
  auto sym = [&](int i, int j, float v) { em.ek(i, j) = em.ek(j, i) = v; };
  if (em.kind == kind::kStiffness) {
    b.require(q.E, err::kBarNoE);
    float c = q.E * q.area / (6.0f * h);
    sym(1, 1, 7.0f * c);
    sym(p3, p3, 7.0f * c);
    sym(p2, p2, 16.0f * c);
    sym(1, p2, -8.0f * c);
    sym(p2, p3, -8.0f * c);
    sym(1, p3, c);
  } else if (em.kind == kind::kMass) {
    b.require(q.D, err::kBarMassNoDensity);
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

// The planar beam formulas into `target` (leading dimension ld); plane 1
// bends about z (E, Iz, Area), planes 2 and 3 about y (G, Iy, Jx).
void beam2Planar(Builder& b, float* target, int ld, int plane) {
  Planar q = planarInputs(b, plane);
  checkPlanar(b, q, b.em.kind, plane);
  beam2Formula(b.em.kind, q, target, ld, plane);
}

void beam3Planar(Builder& b, float* target, int ld, int plane) {
  Planar q = planarInputs(b, plane);
  checkPlanar(b, q, b.em.kind, plane);
  beam3Formula(b.em.kind, q, target, ld, plane);
}

// A beam: in 2-D the planar formula itself; in 3-D the two planes placed
// into the element; in the grid the torsion-bending plane placed; in 1-D
// nothing (the type has order 0 there).
void beam(Builder& b) {
  ElementMatrices& em = b.em;
  const bool two = em.type == etype::kBeam2;
  auto planar = two ? beam2Planar : beam3Planar;
  const int pn = two ? 6 : 9;
  std::array<float, kPlanarDim * kPlanarDim> a{}, c{};
  auto place = [&](const std::array<float, kPlanarDim * kPlanarDim>& from, const std::array<int, 10>& at) {
    for (int j = 1; j <= pn; ++j)
      for (int i = 1; i <= pn; ++i) em.ek(at[i], at[j]) = from[(j - 1) * kPlanarDim + (i - 1)];
  };
  if (b.sp == space::k2D) {
    planar(b, em.ekData.data(), kEkDim, 1);
  } else if (b.sp == space::k3D) {
    planar(b, a.data(), kPlanarDim, 1);
    planar(b, c.data(), kPlanarDim, 2);
    place(a, Tables::placeA);
    place(c, Tables::placeB);
  } else if (b.sp == space::kGrid) {
    planar(b, a.data(), kPlanarDim, 3);
    place(a, Tables::placeGrid);
  }
}

int axial2(Builder& b) {
  ElementMatrices& em = b.em;
  const int n = em.order;
  if (n == 0) return 0;
  zero(em.ekData.data(), kEkDim, n);
  Props q = propsOf(b);
  b.require(q.area, err::kAxialNoArea);
  const float L = em.length;
  auto M = [&](int i, int j) -> float& { return em.ek(i, j); };
  if (em.kind == kind::kStiffness) {
    b.require(q.E, err::kAxialNoE);
    float k = q.E * q.area;
    M(1, 1) = M(3, 3) = 1.2f * k / L;
    M(3, 1) = -1.2f * k / L;
    M(2, 1) = M(4, 1) = 0.1f * k;
    M(3, 2) = M(4, 3) = -0.1f * k;
    M(2, 2) = M(4, 4) = 4.0f * k * L / 30.0f;
    M(4, 2) = -k * L / 30.0f;
  } else if (em.kind == kind::kMass) {
    b.require(q.D, err::kAxialMassNoDensity);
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

int axial3(Builder& b) {
  ElementMatrices& em = b.em;
  const int n = em.order;
  if (n == 0) return 0;
  zero(em.ekData.data(), kEkDim, n);
  Props p = propsOf(b);
  b.require(p.area, err::kAxialNoArea);
  Planar q{p.E, 0.0f, p.area, p.E, p.D, p.area, em.length};
  std::array<float, kPlanarDim * kPlanarDim> w{};
  float scale = 1.0f;
  if (em.kind == kind::kStiffness) {
    b.require(p.E, err::kAxialNoE);
    beam3Formula(kind::kGeometric, q, w.data(), kPlanarDim, 1);
    scale = p.E * p.area;
  } else if (em.kind == kind::kMass) {
    b.require(p.D, err::kAxialMassNoDensity);
    beam3Formula(kind::kMass, q, w.data(), kPlanarDim, 1);
  } else {
    return 0;
  }
  constexpr int kPos[7] = {0, 2, 3, 5, 6, 8, 9};
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) em.ek(i, j) = scale * w[(kPos[j] - 1) * kPlanarDim + (kPos[i] - 1)];
  return 0;
}

// EK of the element's type in element axes: 0, or 1 when its type cannot
// be used in this space.
int buildFormula(Builder& b) {
  ElementMatrices& em = b.em;
  zero(em.ekData.data(), kEkDim, std::min(em.order, kEkDim));
  switch (em.type) {
    case etype::kBar2:
      return bar2(b);
    case etype::kBar3:
      return bar3(b);
    case etype::kBeam2:
    case etype::kBeam3:
      beam(b);
      return 0;
    case etype::kAxial2:
      return axial2(b);
    case etype::kAxial3:
      return axial3(b);
    default:
      em.unacceptableType = true;
      return 0;
  }
}

// EK := Tᵀ · EK · T for the leading order × order part.
void transformToGlobal(ElementMatrices& em) {
  congruence(em.ekData.data(), em.tData.data(), em.order, em.order);
}

// --- Nodal transformations --------------------------------------------------------

// Nodal-system entry of node n, 0 when none.
int nodalEntryOf(FeModel& m, const FeState& fe, int n) {
  int count = std::min<int>(fe.nodalSysCount(), 64);
  for (int k = 1; k <= count; ++k) {
    int v = m.nodalSysNode(k);
    if (v == n || v == -n) return k;
  }
  return 0;
}

// The Euler angles (degrees, 1..3) of nodal-system entry `entry` at `node`:
// stored, or for one still waiting for a member's angles those taken
// already, else the element's own (which are then taken).
std::array<float, 4> systemDegrees(FeModel& m, const ElementMatrices& em, int entry, int node,
                                   DerivedNodalSystems& taken) {
  std::array<float, 4> d{};
  if (m.nodalSysNode(entry) >= 0) {
    for (int a = 1; a <= 3; ++a) d[a] = m.nodalSysAngle(a, entry);
    return d;
  }
  if (const int k = taken.find(entry); k >= 0) return taken.degrees[k];
  for (int a = 1; a <= 3; ++a) d[a] = em.angles[a] * kDegPerRad;
  if (taken.count < static_cast<int>(taken.entry.size())) {
    taken.entry[taken.count] = entry;
    taken.node[taken.count] = node;
    taken.degrees[taken.count] = d;
    ++taken.count;
  }
  return d;
}

// Rigid-link expansion of EK: N (order × new order) maps the master's DOFs
// onto the element DOFs of each constraint-set member.
void applyRigidLinks(Builder& b) {
  ElementMatrices& em = b.em;
  FeModel& m = b.m;
  const int sp = b.sp;
  if (sp == space::k1D) return;
  std::array<float, kEkDim * kEkDim> nData{};
  auto N = [&](int i, int j) -> float& { return nData[(j - 1) * kEkDim + (i - 1)]; };
  const uint8_t full = Tables::beamMask[sp];
  int r = 0, c = 0;
  bool expanded = false;
  for (int p = 1; p <= em.nodesOfType; ++p) {
    const int node = em.node[p];
    const uint8_t mask = em.dofMask[p];
    const int cnt = dofCount(mask);
    int master = 0;
    if ((em.flags[p] & nodeflag::kSetMember) && !isAxialMiddle(em.type, p))
      master = analysis::setMasterOf(m, b.fe, node);
    if (master == 0 || master == node || r + cnt > kEkDim || c + dofCount(full) > kEkDim) {
      for (int i = 1; i <= cnt; ++i) N(r + i, c + i) = 1.0f;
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
      if (col != 0) N(r + row, c + col) = 1.0f;
      // Small rotations of the master carry the member along its offset.
      auto put = [&](int rotDof, float v) {
        int cc = dofPosition(full, rotDof);
        if (cc != 0) N(r + row, c + cc) += v;
      };
      if (sp == space::k2D) {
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
    em.dofMask[p] = full;
    em.eqNode[p] = master;
    r += cnt;
    c += dofCount(full);
    expanded = true;
  }
  if (!expanded) return;
  congruence(em.ekData.data(), nData.data(), em.order, c);
  em.order = c;
}

// Rigid-link offsets and nodal coordinate systems of the element's nodes
// applied to EK (its order may grow).
void applyNodalTransformations(const Session& s, Builder& b, DerivedNodalSystems* derived) {
  ElementMatrices& em = b.em;
  bool members = false;
  for (int p = 1; p <= em.nodesOfType; ++p)
    if (em.flags[p] & nodeflag::kSetMember) members = true;
  if (members) applyRigidLinks(b);
  // A position now stands for the node whose equations it uses: a
  // constraint-set member's are its master's, so it is the master's
  // coordinate system (not the member's flags) that decides the turn.
  bool rotated = false;
  for (int p = 1; p <= em.nodesOfType; ++p) {
    const int node = em.eqNode[p];
    if (node >= 1 && node <= blk::kMaxEntries && (b.m.nodeFlags(node) & nodeflag::kOwnSystem)) rotated = true;
  }
  if (!rotated) return;
  std::array<float, kEkDim * kEkDim> nData{};
  if (nodalRotation(s, em, nData.data(), kEkDim, derived) > 0)
    congruence(em.ekData.data(), nData.data(), em.order, em.order);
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

ElementMatrices elementMatrices(const Session& s, int e, int kind, ElementAxes axes, DerivedNodalSystems* derived) {
  ElementMatrices em;
  em.element = e;
  em.kind = kind;
  em.axes = axes;
  Builder b{FeModel(s.lib), s.fe, spaceOf(s.fe), s.ctl.tiny, em};
  if (loadElement(b, e)) return em;
  if (const int code = elementGeometry(b.m, b.sp, em, true)) {
    b.stop(static_cast<err::Code>(code));
    return em;
  }
  if (kind == kind::kTransform) {
    em.ekData = em.tData;
    return em;
  }
  if (buildFormula(b)) return em;
  if (axes == ElementAxes::kElement) return em;
  // In 1-D the element axis is the global one up to its sign: no turn.
  if (b.sp != space::k1D) transformToGlobal(em);
  bool flagged = false;
  for (int p = 1; p <= em.nodesOfType; ++p)
    if (em.flags[p] & (nodeflag::kOwnSystem | nodeflag::kSetMember)) flagged = true;
  if (flagged) applyNodalTransformations(s, b, derived);
  return em;
}

int reportElementMatrices(Session& s, const ElementMatrices& em) {
  if (em.codeCount > 0 && !em.unacceptableType) {
    // The codes name no element: the line before them does, with the
    // material and property it uses (a zero there is the usual cause).
    FeModel m(s);
    const int mat = em.material, geo = em.property;
    std::string line = fmt::format("(' Element ',I0,' (',A,')')", static_cast<int>(m.elemNumber(em.element)),
                                   trimRight(elementTypeName(em.type)));
    if (mat >= 1 && mat <= blk::kMaxEntries) line += fmt::format("(', material ',I0)", static_cast<int>(m.matNumber(mat)));
    if (geo >= 1 && geo <= blk::kMaxEntries) line += fmt::format("(', geoproperty ',I0)", static_cast<int>(m.geoNumber(geo)));
    line += em.codeCount == 1 ? ": error" : ": errors";
    for (int k = 0; k < em.codeCount; ++k) line += fmt::format(k == 0 ? "(1X,I0)" : "(', ',I0)", static_cast<int>(em.codes[k]));
    report(s, "(A)", line);
  }
  for (int k = 0; k < em.codeCount; ++k) raiseError(s, em.codes[k]);
  if (em.unacceptableType) {
    FeModel m(s);
    printf77(s, "(' Element',I4,' is not an acceptable type.')", static_cast<int>(m.elemNumber(em.element)));
  }
  return em.result;
}

void keepDerivedNodalSystems(Session& s, const DerivedNodalSystems& d, int from) {
  FeModel m(s);
  for (int k = std::max(from, 0); k < d.count; ++k) {
    const int entry = d.entry[k], node = d.node[k];
    if (m.nodalSysNode(entry) >= 0) continue;
    for (int a = 1; a <= 3; ++a) m.nodalSysAngle(a, entry) = d.degrees[k][a];
    m.nodalSysNode(entry) = static_cast<int8_t>(node);
    printf77(s, "(' Rotated NodePoint ',I4,4X,'Euler Angles: ',3F9.3)", static_cast<int>(m.nodeNumber(node)),
             static_cast<float>(m.nodalSysAngle(1, entry)), static_cast<float>(m.nodalSysAngle(2, entry)),
             static_cast<float>(m.nodalSysAngle(3, entry)));
  }
}

int nodalRotation(const Session& s, const ElementMatrices& em, float* dest, int ld, DerivedNodalSystems* derived) {
  FeModel m(s.lib);
  const int sp = spaceOf(s.fe);
  const int n = std::min(em.order, ld);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) dest[(j - 1) * ld + (i - 1)] = i == j ? 1.0f : 0.0f;
  if (sp == space::k1D) return 0;
  DerivedNodalSystems local;
  DerivedNodalSystems& taken = derived ? *derived : local;
  int blocks = 0, offset = 0;
  for (int p = 1; p <= em.nodesOfType; ++p) {
    const uint8_t mask = em.dofMask[p];
    const int node = em.eqNode[p];
    const int cnt = dofCount(mask);
    const bool own = node > 0 && (m.nodeFlags(node) & nodeflag::kOwnSystem);
    const int entry = own && !isAxialMiddle(em.type, p) ? nodalEntryOf(m, s.fe, node) : 0;
    if (entry != 0) {
      const auto deg = systemDegrees(m, em, entry, node, taken);
      const auto b = nodalRotationBlock(sp, deg[1], deg[2], deg[3]);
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

void showElementProgress(Session& s, int elemNumber, int type) {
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

int computeElementMatrices(Session& s, int kind, std::span<const int> elements, ElementSink sink, void* context) {
  FeModel m(s);
  const int count = std::min<int>(s.fe.elemCount(), blk::kMaxEntries);
  DerivedNodalSystems derived;
  for (const int e : elements) {
    if (e < 1 || e > count) continue;
    const int from = derived.count;
    const ElementMatrices em = elementMatrices(s, e, kind, ElementAxes::kAssembly, &derived);
    if (reportElementMatrices(s, em)) return 1;
    if (kind == kind::kTransform) return 0;
    keepDerivedNodalSystems(s, derived, from);
    if (sink) sink(s, em, context);
    showElementProgress(s, m.elemNumber(e), em.type);
  }
  return 0;
}

int memberAngles(Session& s, int n1, int n2, std::array<float, 4>& angles) {
  ElementMatrices line;
  line.type = etype::kBar2;
  line.nodesOfType = 2;
  line.node[1] = n1;
  line.node[2] = n2;
  FeModel m(s);
  if (const int code = elementGeometry(m, spaceOf(s.fe), line, false))
    return raiseError(s, static_cast<err::Code>(code));
  angles = line.angles;
  return 0;
}

}  // namespace velor
