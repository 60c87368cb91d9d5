#include "fem/element_matrices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fem/fe_test_util.h"

namespace velor {
namespace {

using fetest::BareModel;
using fetest::Mat;

// Converts the test angles from degrees; the direction cosines are computed in double, so the
// expected matrices carry less rounding than the single-precision results.
constexpr double kPi = 3.14159265358979323846;

// What the last globalMatrix or localMatrix built: its positions, R, EK.
ElementMatrices last;

void capture(Session&, const ElementMatrices& em, void* ctx) {
  *static_cast<Mat*>(ctx) = fetest::ekOf(em);
  last = em;
}

// The element's matrix of the kind in global (and nodal) axes, as the
// assembly receives it.
Mat globalMatrix(BareModel& b, int e, int k) {
  Mat out(0, 0);
  const int list[] = {e};
  EXPECT_EQ(computeElementMatrices(b.s, k, list, capture, &out), 0);
  return out;
}

// The element-axis matrix (element command and member forces).
Mat localMatrix(BareModel& b, int e, int k) {
  last = elementMatrices(b.s, e, k);
  EXPECT_EQ(last.result, 0);
  return fetest::ekOf(last);
}

// The tolerance is relative to the largest expected entry, not to the entry compared, so rounding
// noise in a term that should be zero is accepted. With a largest entry of 500 and the default
// 2e-5, each term may differ by 0.01. The floor of 1e-30 keeps the tolerance positive when the
// expected matrix is all zero.
void expectNear(const Mat& a, const Mat& b, double rel = 2e-5) {
  ASSERT_EQ(a.n, b.n);
  ASSERT_EQ(a.c, b.c);
  const double tol = rel * std::max(fetest::maxAbs(b), 1e-30);
  for (int i = 1; i <= a.n; ++i)
    for (int j = 1; j <= a.c; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "(" << i << "," << j << ")";
}

// Textbook plane-frame stiffness in element axes (u1 v1 θ1 u2 v2 θ2).
Mat frameStiffness(double E, double A, double I, double L) {
  Mat k(6, 6);
  // For E = 200, A = 10, I = 5, L = 4 these are a = 500, b12 = 187.5, b6 = 375, b4 = 1000 and b2 =
  // 500.
  const double a = E * A / L, b12 = 12 * E * I / (L * L * L), b6 = 6 * E * I / (L * L), b4 = 4 * E * I / L,
               b2 = 2 * E * I / L;
  const double rows[6][6] = {{a, 0, 0, -a, 0, 0},          {0, b12, b6, 0, -b12, b6},
                             {0, b6, b4, 0, -b6, b2},      {-a, 0, 0, a, 0, 0},
                             {0, -b12, -b6, 0, b12, -b6},  {0, b6, b2, 0, -b6, b4}};
  // The table counts from 0 and Mat from 1, hence the shift by one in both indexes.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) k(i + 1, j + 1) = rows[i][j];
  return k;
}

// Block-diagonal rotation of the plane frame for direction angle θ.
Mat frameRotation(double theta, int nodes, int perNode, bool withRotation) {
  // Each nodal block has the element axes as rows in global components, so it takes global
  // displacements to element ones. At 90 degrees the first row is (0, 1): the element's x axis is
  // global y. perNode must be at least 2, and 3 when the rotation DOF is included, because rz is
  // unchanged by a turn about z and needs its own 1 on the diagonal.
  const int n = nodes * perNode;
  Mat t(n, n);
  const double c = std::cos(theta), s = std::sin(theta);
  for (int p = 0; p < nodes; ++p) {
    int b = p * perNode;
    t(b + 1, b + 1) = c;
    t(b + 1, b + 2) = s;
    t(b + 2, b + 1) = -s;
    t(b + 2, b + 2) = c;
    if (withRotation) t(b + 3, b + 3) = 1;
  }
  return t;
}

// Gives Tᵀ·K·T, the form in which a stiffness follows a change of variables u_old = T·u_new. The
// same helper serves for element rotations, rigid-link offsets and nodal axes; T must have as many
// rows as K.
Mat congruent(const Mat& k, const Mat& t) { return fetest::mul(fetest::transpose(t), fetest::mul(k, t)); }

// K times each rigid-body motion of the element's nodes vanishes, and the
// rank leaves exactly those motions as null space.
void expectRigidNullSpace(BareModel& b, const Mat& k, int expectedModes) {
  const ElementMatrices& em = last;
  const int sp = b.s.fe.ndspace();
  std::vector<std::vector<double>> modes;
  for (int m = 0; m < 6; ++m) {
    double t[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    (m < 3 ? t[m] : w[m - 3]) = 1;
    if (sp == space::k1D && m != 0) continue;                         // dx only
    if (sp == space::k2D && (m == 2 || m == 3 || m == 4)) continue;  // dz, rx, ry
    if (sp == space::kGrid && (m == 0 || m == 1 || m == 5)) continue; // dx, dy, rz
    std::vector<double> v;
    for (int p = 1; p <= em.nodesOfType; ++p) {
      int n = em.eqNode[p];
      double r[3] = {b.m.nodeXYZ(1, n), b.m.nodeXYZ(2, n), b.m.nodeXYZ(3, n)};
      uint8_t mask = em.dofMask[p];
      std::vector<double> u;
      if (em.type == etype::kBar3 && p == 2) {
        // The middle node's axial DOF: the motion along the member.
        std::vector<double> full = fetest::nodeMotion(0x70, t, w, r);
        u.push_back(full[0] * em.r(1, 1) + full[1] * em.r(1, 2) + (sp == 3 ? full[2] * em.r(1, 3) : 0));
      } else {
        u = fetest::nodeMotion(mask, t, w, r);
      }
      v.insert(v.end(), u.begin(), u.end());
    }
    modes.push_back(v);
  }
  const double scale = fetest::maxAbs(k);
  for (const auto& v : modes) {
    ASSERT_EQ(static_cast<int>(v.size()), k.n);
    for (int i = 1; i <= k.n; ++i) {
      double sum = 0;
      for (int j = 1; j <= k.n; ++j) sum += k(i, j) * v[static_cast<size_t>(j - 1)];
      EXPECT_NEAR(sum, 0.0, 1e-4 * scale * 10) << "row " << i;
    }
  }
  Mat mm(k.n, static_cast<int>(modes.size()));
  for (size_t c = 0; c < modes.size(); ++c)
    for (int i = 1; i <= k.n; ++i) mm(i, static_cast<int>(c) + 1) = modes[c][static_cast<size_t>(i - 1)];
  EXPECT_EQ(fetest::rankOf(mm), expectedModes);
  EXPECT_EQ(fetest::rankOf(k), k.n - expectedModes);
}

// Static condensation of the DOFs `drop` (1-based) out of K.
Mat condense(const Mat& k, std::vector<int> drop) {
  std::vector<int> keep;
  for (int i = 1; i <= k.n; ++i)
    if (std::find(drop.begin(), drop.end(), i) == drop.end()) keep.push_back(i);
  Mat a = k;
  // The pivot row and column are left untouched while they are in use and cleared afterwards, so a
  // later pivot works on an already reduced matrix. Each dropped DOF must have a non-zero pivot
  // when its turn comes. For the three-node bar, with c = EA/(3L), the end term becomes 7c −
  // (8c)²/(16c) = 3c = EA/L.
  for (int d : drop) {  // Gaussian elimination of one DOF at a time
    double piv = a(d, d);
    for (int i = 1; i <= a.n; ++i)
      for (int j = 1; j <= a.n; ++j)
        if (i != d && j != d) a(i, j) -= a(i, d) * a(d, j) / piv;
    for (int i = 1; i <= a.n; ++i) a(i, d) = a(d, i) = 0;
  }
  // The kept DOFs close up in their old order, so indexes after a dropped one shift down in the
  // result.
  Mat r(static_cast<int>(keep.size()), static_cast<int>(keep.size()));
  for (size_t i = 0; i < keep.size(); ++i)
    for (size_t j = 0; j < keep.size(); ++j) r(int(i) + 1, int(j) + 1) = a(keep[i], keep[j]);
  return r;
}

// --- Plane frame -------------------------------------------------------------

TEST(ElementMatrices, Beam2PlaneFrameAgainstTextbookAtSeveralAngles) {
  const double E = 200.0, A = 10.0, I = 5.0, L = 4.0;
  // The angles cover both axes, a general direction, its reverse (30 and 210) and a negative
  // slope, so sign errors in the direction cosines show up.
  for (double deg : {0.0, 90.0, 30.0, 210.0, -45.0}) {
    SCOPED_TRACE(deg);
    BareModel b(2);
    const double th = deg * kPi / 180.0;
    int n1 = b.node(10, 1.0f, 2.0f);
    // The start node is away from the origin, so a formula using positions instead of differences
    // would fail.
    int n2 = b.node(20, float(1.0 + L * std::cos(th)), float(2.0 + L * std::sin(th)));
    int e = b.element(5, etype::kBeam2, b.material(1, float(E)), b.geo(1, float(A), 0, 0, float(I)), {n1, n2});
    Mat expected = congruent(frameStiffness(E, A, I, L), frameRotation(th, 2, 3, true));
    Mat k = globalMatrix(b, e, kind::kStiffness);
    expectNear(k, expected);
    fetest::expectSymmetric(k);
    expectRigidNullSpace(b, k, 3);
    EXPECT_TRUE(b.errors().empty());
  }
}

TEST(ElementMatrices, Beam2AlongXHasTheTextbookTerms) {
  BareModel b(2);
  const float E = 3.0f, A = 2.0f, I = 0.5f, L = 2.0f;
  // The property order in these calls is area, Jx, Iy, Iz; a plane frame bends about z, so Iy and
  // Jx can stay zero without an error.
  int e = b.element(1, etype::kBeam2, b.material(1, E), b.geo(1, A, 0, 0, I), {b.node(1, 0), b.node(2, L)});
  Mat k = localMatrix(b, e, kind::kStiffness);
  // With these values EA/L = 3, 12EI/L³ = 2.25, 6EI/L² = 2.25, 4EI/L = 3 and 2EI/L = 1.5. The
  // signs of the coupling terms matter as much as the sizes, since they fix the sense of the
  // rotations.
  EXPECT_FLOAT_EQ(k(1, 1), E * A / L);
  EXPECT_FLOAT_EQ(k(4, 1), -E * A / L);
  EXPECT_FLOAT_EQ(k(2, 2), 12 * E * I / (L * L * L));
  EXPECT_FLOAT_EQ(k(3, 2), 6 * E * I / (L * L));
  EXPECT_FLOAT_EQ(k(6, 5), -6 * E * I / (L * L));
  EXPECT_FLOAT_EQ(k(3, 3), 4 * E * I / L);
  EXPECT_FLOAT_EQ(k(6, 3), 2 * E * I / L);
  EXPECT_FLOAT_EQ(k(2, 6), 6 * E * I / (L * L));
}

TEST(ElementMatrices, Beam2ConsistentMassAndGeometricStiffness) {
  BareModel b(2);
  const float E = 3.0f, D = 7.0f, A = 2.0f, I = 0.5f, L = 2.0f;
  int e = b.element(1, etype::kBeam2, b.material(1, E, D), b.geo(1, A, 0, 0, I), {b.node(1, 0), b.node(2, L)});
  Mat m = localMatrix(b, e, kind::kMass);
  // The total mass D·A·L is 28. The axial entries add up to 6·ax = 28, and the transverse ones to
  // (156 + 54 + 54 + 156)·c = 420·c = 28, so either translation carries the whole mass.
  const double c = D * A * L / 420.0, ax = D * A * L / 6.0;
  const double mass[6][6] = {{2 * ax, 0, 0, ax, 0, 0},
                             {0, 156 * c, 22 * L * c, 0, 54 * c, -13 * L * c},
                             {0, 22 * L * c, 4 * L * L * c, 0, 13 * L * c, -3 * L * L * c},
                             {ax, 0, 0, 2 * ax, 0, 0},
                             {0, 54 * c, 13 * L * c, 0, 156 * c, -22 * L * c},
                             {0, -13 * L * c, -3 * L * L * c, 0, -22 * L * c, 4 * L * L * c}};
  Mat g = localMatrix(b, e, kind::kGeometric);
  const double geo[6][6] = {{0, 0, 0, 0, 0, 0},
                            {0, 6 / (5 * L), 0.1, 0, -6 / (5 * L), 0.1},
                            {0, 0.1, 2 * L / 15.0, 0, -0.1, -L / 30.0},
                            {0, 0, 0, 0, 0, 0},
                            {0, -6 / (5 * L), -0.1, 0, 6 / (5 * L), -0.1},
                            {0, 0.1, -L / 30.0, 0, -0.1, 2 * L / 15.0}};
  Mat em(6, 6), eg(6, 6);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) em(i + 1, j + 1) = mass[i][j], eg(i + 1, j + 1) = geo[i][j];
  expectNear(m, em);
  expectNear(g, eg);
}

// --- Bars ----------------------------------------------------------------------

TEST(ElementMatrices, Bar2AgainstEaOverLInEachSpace) {
  struct Case {
    // All three members have length 3, so EA/L is the same in each space. The 1-D one runs towards
    // negative x to check that the length stays positive.
    int space;
    float x2, y2, z2;
  } cases[] = {{1, -3.0f, 0, 0}, {2, 3.0f * 0.8f, 3.0f * 0.6f, 0}, {3, 1.0f, 2.0f, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    BareModel b(c.space);
    const float E = 5.0f, A = 2.0f, D = 3.0f;
    int n1 = b.node(1, 5.0f, 0, 0);
    int n2 = b.node(2, 5.0f + c.x2, c.y2, c.z2);
    int e = b.element(1, etype::kBar2, b.material(1, E, D), b.geo(1, A), {n1, n2});
    const double L = std::sqrt(c.x2 * c.x2 + c.y2 * c.y2 + c.z2 * c.z2);
    EXPECT_NEAR(L, 3.0, 1e-6);
    const int per = c.space;
    double dir[3] = {c.x2 / L, c.y2 / L, c.z2 / L};
    if (c.space == 1) dir[0] = 1;  // 1-D: element axes, the sign does not matter
    Mat expected(2 * per, 2 * per);
    for (int i = 0; i < per; ++i)
      for (int j = 0; j < per; ++j) {
        // Axial stiffness spreads over the directions as EA/L times the product of two direction
        // cosines. In 2-D, with cosines 0.8 and 0.6, the x-y term is 0.48·EA/L.
        double v = E * A / L * dir[i] * dir[j];
        expected(i + 1, j + 1) = expected(per + i + 1, per + j + 1) = v;
        expected(i + 1, per + j + 1) = expected(per + i + 1, j + 1) = -v;
      }
    Mat k = globalMatrix(b, e, kind::kStiffness);
    expectNear(k, expected);
    expectRigidNullSpace(b, k, c.space == 1 ? 1 : c.space == 2 ? 3 : 5);
    Mat m = localMatrix(b, e, kind::kMass);
    // D·A·L is 18, giving 6 on the diagonal and 3 between the ends.
    EXPECT_NEAR(m(1, 1), 2 * D * A * L / 6, 1e-5);
    EXPECT_NEAR(m(per + 1, 1), D * A * L / 6, 1e-5);
    Mat g = localMatrix(b, e, kind::kGeometric);
    // The comparison is exact because this bar has no geometric stiffness at all, not merely a
    // small one.
    EXPECT_EQ(fetest::maxAbs(g), 0.0);
  }
}

TEST(ElementMatrices, Bar3IsTheQuadraticBarAndCondensesToBar2) {
  for (int sp : {1, 2, 3}) {
    SCOPED_TRACE(sp);
    BareModel b(sp);
    const float E = 4.0f, A = 1.5f, D = 2.0f, L = 6.0f;
    int mat = b.material(1, E, D), geo = b.geo(1, A);
    int n1 = b.node(1, 0, 0, 0), nm = b.node(2, L * 0.3f, L * 0.4f, 0), n3 = b.node(3, L * 0.6f, L * 0.8f, 0);
    // The slanted coordinates would give a 1-D bar only its x extent of 3.6, so both nodes are
    // moved to restore the length of 6 with the middle node halfway.
    if (sp == 1) {
      b.m.nodeXYZ(1, nm) = L / 2;
      b.m.nodeXYZ(1, n3) = L;
    }
    int e = b.element(1, etype::kBar3, mat, geo, {n1, nm, n3});
    Mat k = localMatrix(b, e, kind::kStiffness);
    // The first node has sp DOFs and the middle one a single DOF, so the middle sits at sp + 1 and
    // the third node starts at sp + 2. In space these are 4 and 5.
    const int p2 = sp + 1, p3 = sp + 2;
    const double c = E * A / (3 * L);
    EXPECT_NEAR(k(1, 1), 7 * c, 1e-5);
    EXPECT_NEAR(k(p2, p2), 16 * c, 1e-5);
    EXPECT_NEAR(k(1, p2), -8 * c, 1e-5);
    EXPECT_NEAR(k(p2, p3), -8 * c, 1e-5);
    EXPECT_NEAR(k(1, p3), c, 1e-5);
    Mat m = localMatrix(b, e, kind::kMass);
    // The axial terms 4, 16, 4 and twice 2 + 2 − 1 add up to 30·mm, which is the full mass D·A·L.
    const double mm = D * A * L / 30;
    EXPECT_NEAR(m(1, 1), 4 * mm, 1e-5);
    EXPECT_NEAR(m(p2, p2), 16 * mm, 1e-5);
    EXPECT_NEAR(m(1, p3), -mm, 1e-5);
    // Condensing the middle node leaves EA/L between the ends.
    Mat kc = condense(k, {p2});
    EXPECT_NEAR(kc(1, 1), E * A / L, 1e-5);
    // With the middle DOF removed the third node's first DOF moves from sp + 2 to sp + 1.
    EXPECT_NEAR(kc(1, sp + 1), -E * A / L, 1e-5);
    Mat kg = globalMatrix(b, e, kind::kStiffness);
    fetest::expectSymmetric(kg);
    expectRigidNullSpace(b, kg, sp == 1 ? 1 : sp == 2 ? 3 : 5);
  }
}

// --- Space frame ----------------------------------------------------------------

TEST(ElementMatrices, SpaceFrameMemberInAGeneralDirection) {
  BareModel b(3);
  int n1 = b.node(1, 1.0f, 2.0f, 3.0f), n2 = b.node(2, 4.0f, 6.0f, 15.0f), nr = b.node(3, 7.0f, -1.0f, 2.0f);
  int e = b.element(1, etype::kBeam2, b.material(1, 210.0f, 7.8f, 80.0f), b.geo(1, 12.0f, 3.0f, 5.0f, 7.0f),
                    {n1, n2, nr});
  Mat k = globalMatrix(b, e, kind::kStiffness);
  fetest::expectSymmetric(k);
  expectRigidNullSpace(b, k, 6);
  // R is orthonormal, its first row the member direction, and the reference
  // node lies in the local x-y plane on the positive y side.
  const ElementMatrices& em = last;
  const double d[3] = {3.0 / 13, 4.0 / 13, 12.0 / 13}, u[3] = {6, -3, -1};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(em.r(1, i), d[i - 1], 1e-6);
    for (int j = 1; j <= 3; ++j) {
      double dot = 0;
      for (int c = 1; c <= 3; ++c) dot += em.r(i, c) * em.r(j, c);
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
    }
  }
  EXPECT_NEAR(em.r(3, 1) * u[0] + em.r(3, 2) * u[1] + em.r(3, 3) * u[2], 0.0, 1e-5);
  EXPECT_GT(em.r(2, 1) * u[0] + em.r(2, 2) * u[1] + em.r(2, 3) * u[2], 0.0);
  // The mass matrix has equal translational masses across the member and
  // its torsional terms from Jx.
  Mat m = localMatrix(b, e, kind::kMass);
  EXPECT_FLOAT_EQ(m(2, 2), m(3, 3));
  const double L = 13.0;
  EXPECT_NEAR(m(4, 4), 2 * L * 7.8 * 3.0 / 6, 1e-3);
  Mat mg = globalMatrix(b, e, kind::kMass);
  fetest::expectSymmetric(mg);
}

TEST(ElementMatrices, VerticalSpaceMember) {
  for (float dir : {1.0f, -1.0f}) {
    SCOPED_TRACE(dir);
    BareModel b(3);
    int n1 = b.node(1, 0, 0, 0), n2 = b.node(2, 0, 5.0f * dir, 0);
    int e = b.element(1, etype::kBeam2, b.material(1, 100.0f, 1.0f, 40.0f), b.geo(1, 2.0f, 1.0f, 3.0f, 4.0f),
                      {n1, n2});
    Mat k = globalMatrix(b, e, kind::kStiffness);
    const ElementMatrices& em = last;
    const double expected[3][3] = {{0, dir, 0}, {-dir, 0, 0}, {0, 0, 1}};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(em.r(i, j), expected[i - 1][j - 1]);
    expectRigidNullSpace(b, k, 6);
    // A reference node on the global x axis turns the section by 0 or 180°.
    int nr = b.node(3, 4.0f, 0, 0);
    b.m.elemNode(3, e) = static_cast<int8_t>(nr);
    k = globalMatrix(b, e, kind::kStiffness);
    EXPECT_NEAR(std::fabs(em.r(3, 3)), 1.0, 1e-6);
    EXPECT_NEAR(em.r(2, 3), 0.0, 1e-6);
    expectRigidNullSpace(b, k, 6);
    // A reference node straight above node 1 falls back to none.
    b.m.nodeXYZ(1, nr) = 0;
    b.m.nodeXYZ(2, nr) = 9.0f;
    k = globalMatrix(b, e, kind::kStiffness);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(em.r(i, j), expected[i - 1][j - 1]);
  }
}

TEST(ElementMatrices, ReferenceNodeOnTheAxisFallsBackToNone) {
  BareModel b(3);
  // The reference node (6, 8, 0) is on the extension of the member from (0, 0, 0) to (3, 4, 0).
  // The two elements differ only in having it, so equal matrices show that it was ignored.
  int n1 = b.node(1, 0, 0, 0), n2 = b.node(2, 3, 4, 0), nr = b.node(3, 6, 8, 0);
  int mat = b.material(1, 1, 1, 1), geo = b.geo(1, 1, 1, 1, 1);
  int e1 = b.element(1, etype::kBeam2, mat, geo, {n1, n2, nr});
  int e2 = b.element(2, etype::kBeam2, mat, geo, {n1, n2});
  Mat k1 = globalMatrix(b, e1, kind::kStiffness);
  Mat k2 = globalMatrix(b, e2, kind::kStiffness);
  expectNear(k1, k2, 1e-6);
}

TEST(ElementMatrices, GridElement) {
  BareModel b(4);
  const float E = 10.0f, G = 4.0f, J = 2.0f, Iy = 3.0f, L = 5.0f;
  int mat = b.material(1, E, 0, G), geo = b.geo(1, 1.0f, J, Iy, 0);
  int e = b.element(1, etype::kBeam2, mat, geo, {b.node(1, 0, 0), b.node(2, L, 0)});
  Mat k = localMatrix(b, e, kind::kStiffness);
  EXPECT_FLOAT_EQ(k(1, 1), 12 * E * Iy / (L * L * L));
  EXPECT_FLOAT_EQ(k(2, 2), G * J / L);
  EXPECT_FLOAT_EQ(k(5, 2), -G * J / L);
  EXPECT_FLOAT_EQ(k(3, 3), 4 * E * Iy / L);
  // A grid member at 40° in global axes.
  BareModel g(4);
  const double th = 40.0 * kPi / 180.0;
  int e2 = g.element(1, etype::kBeam2, g.material(1, E, 0, G), g.geo(1, 1.0f, J, Iy, 0),
                     {g.node(1, 1, 1), g.node(2, float(1 + L * std::cos(th)), float(1 + L * std::sin(th)))});
  Mat kg = globalMatrix(g, e2, kind::kStiffness);
  fetest::expectSymmetric(kg);
  expectRigidNullSpace(g, kg, 3);
  // Bars have no place in the grid.
  int bar = g.element(2, etype::kBar2, 1, 1, {1, 2});
  EXPECT_EQ(reportElementMatrices(g.s, elementMatrices(g.s, bar, kind::kStiffness)), 1);
  EXPECT_EQ(g.errors(), std::vector<int>{11});
}

// --- Three-node beam -------------------------------------------------------------

TEST(ElementMatrices, Beam3TabulatedCoefficientsAndCondensation) {
  BareModel b(2);
  // The coefficients of the three-node beam refer to the half length h, not to L. The first
  // bending term is 18.185714·1.4/8, about 3.18.
  const float E = 2.0f, A = 3.0f, I = 0.7f, L = 4.0f, h = L / 2;
  int mat = b.material(1, E, 1.0f), geo = b.geo(1, A, 0, 0, I);
  int e3 = b.element(1, etype::kBeam3, mat, geo, {b.node(1, 0), b.node(2, h), b.node(3, L)});
  int e2 = b.element(2, etype::kBeam2, mat, geo, {1, 3});
  Mat k3 = localMatrix(b, e3, kind::kStiffness);
  EXPECT_FLOAT_EQ(k3(2, 2), 18.185714f * E * I / (h * h * h));
  EXPECT_FLOAT_EQ(k3(5, 5), 25.6f * E * I / (h * h * h));
  EXPECT_FLOAT_EQ(k3(3, 2), 8.128571f * E * I / (h * h));
  EXPECT_FLOAT_EQ(k3(6, 6), 18.285714f * E * I / h);
  EXPECT_FLOAT_EQ(k3(1, 1), 7 * E * A / (6 * h));
  EXPECT_FLOAT_EQ(k3(4, 4), 16 * E * A / (6 * h));
  // The quintic beam is exact for end loads: condensing the middle node
  // gives the two-node beam.
  Mat k2 = localMatrix(b, e2, kind::kStiffness);
  // DOFs 4, 5 and 6 are u, v and θ of the middle node. Dropping them leaves a 6 × 6 matrix in the
  // DOF order of the two-node beam, so the two can be compared term by term.
  expectNear(condense(k3, {4, 5, 6}), k2, 2e-5);
  Mat kg = globalMatrix(b, e3, kind::kStiffness);
  expectRigidNullSpace(b, kg, 3);
  Mat m3 = localMatrix(b, e3, kind::kMass);
  // Translational mass terms grow with h and rotational ones with h³, because a nodal rotation
  // moves the beam by an amount proportional to its length.
  EXPECT_FLOAT_EQ(m3(2, 2), 0.301875902f * 1.0f * A * h);
  EXPECT_FLOAT_EQ(m3(3, 3), 0.004617605f * 1.0f * A * h * h * h);
  fetest::expectSymmetric(m3);
  Mat g3 = localMatrix(b, e3, kind::kGeometric);
  EXPECT_FLOAT_EQ(g3(5, 5), 2.438095165f / h);
  EXPECT_FLOAT_EQ(g3(6, 2), 0.380952397f);
  fetest::expectSymmetric(g3);
}

TEST(ElementMatrices, Beam3InSpaceAndGrid) {
  for (int sp : {3, 4}) {
    SCOPED_TRACE(sp);
    BareModel b(sp);
    int mat = b.material(1, 5.0f, 1.0f, 2.0f), geo = b.geo(1, 2.0f, 1.5f, 2.5f, 3.5f);
    // The middle node is the exact midpoint of the ends; in the grid all z coordinates are zero,
    // as the element lies in the x-y plane.
    int e = b.element(1, etype::kBeam3, mat, geo,
                      {b.node(1, 0, 0, 0), b.node(2, 1.0f, 1.5f, sp == 3 ? 2.0f : 0), b.node(3, 2.0f, 3.0f, sp == 3 ? 4.0f : 0)});
    Mat k = globalMatrix(b, e, kind::kStiffness);
    fetest::expectSymmetric(k);
    expectRigidNullSpace(b, k, sp == 3 ? 6 : 3);
  }
}

// --- Axial elements ----------------------------------------------------------------

TEST(ElementMatrices, AxialElementsIn1D) {
  BareModel b(1);
  const float E = 3.0f, A = 2.0f, D = 1.0f, L = 4.0f, h = L / 2;
  int mat = b.material(1, E, D), geo = b.geo(1, A);
  int e2 = b.element(1, etype::kAxial2, mat, geo, {b.node(1, 0), b.node(2, L)});
  // The nodes are listed along the element, so the middle one comes second although it was created
  // last.
  int e3 = b.element(2, etype::kAxial3, mat, geo, {1, b.node(3, h), 2});
  Mat k2 = localMatrix(b, e2, kind::kStiffness);
  // Each node has a displacement and its slope along x. The factors equal EA times the beam's
  // geometric stiffness terms, as both integrate products of slopes of the same cubic shapes:
  // 1.2/L is 6/(5L), and 4L/30 is 2L/15.
  EXPECT_FLOAT_EQ(k2(1, 1), 1.2f * E * A / L);
  EXPECT_FLOAT_EQ(k2(2, 2), 4 * E * A * L / 30);
  EXPECT_FLOAT_EQ(k2(4, 2), -E * A * L / 30);
  fetest::expectSymmetric(k2);
  Mat k3 = localMatrix(b, e3, kind::kStiffness);
  EXPECT_FLOAT_EQ(k3(1, 1), 1.323809505f * E * A / h);
  EXPECT_FLOAT_EQ(k3(1, 2), 0.061904757f * E * A);
  EXPECT_FLOAT_EQ(k3(4, 4), 0.812698466f * E * A * h);
  fetest::expectSymmetric(k3);
  Mat m3 = localMatrix(b, e3, kind::kMass);
  // These are the transverse mass coefficients of the three-node beam again, since a displacement
  // along the axis is interpolated with the same shapes.
  EXPECT_FLOAT_EQ(m3(1, 1), 0.301875902f * D * A * h);
  EXPECT_FLOAT_EQ(m3(2, 2), 0.004617605f * D * A * h * h * h);
  // Shifting the whole element along x is their only free motion.
  for (const Mat& k : {k2, k3}) {
    for (int i = 1; i <= k.n; ++i) {
      double sum = 0;
      // A shift gives every displacement DOF the value 1 and every slope 0, so only the odd
      // columns are added.
      for (int j = 1; j <= k.n; j += 2) sum += k(i, j);
      EXPECT_NEAR(sum, 0.0, 1e-4 * fetest::maxAbs(k));
    }
    EXPECT_EQ(fetest::rankOf(k), k.n - 1);
  }
}

// --- Transformation, errors --------------------------------------------------------

TEST(ElementMatrices, TransformationMatrixKind) {
  BareModel b(2);
  int e = b.element(1, etype::kBeam2, b.material(1, 1), b.geo(1, 1, 0, 0, 1), {b.node(1, 0, 0), b.node(2, 3, 4)});
  Mat t = localMatrix(b, e, kind::kTransform);
  // For the direction (3, 4) the cosine is 0.6 and the sine 0.8. The matrix has element axes as
  // rows, the form that the Tᵀ·EK·T step needs.
  Mat expected = frameRotation(std::atan2(4.0, 3.0), 2, 3, true);
  expectNear(t, expected, 1e-6);
}

TEST(ElementMatrices, ErrorsStopOrAreReported) {
  struct Case {
    const char* what;
    int code;
    int result;
  };
  const Case cases[] = {{"zero length", 126, 1},     {"missing last node", 125, 1},
                        {"material undefined", 43, 1}, {"property undefined", 44, 1},
                        {"node undefined", 45, 1},     {"Iz zero", 13, 0},
                        {"bar area zero", 8, 0},       {"mass without density", 18, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BareModel b(2);
    int mat = b.material(1, 2.0f, 1.0f), geo = b.geo(1, 1.0f, 0, 0, 1.0f);
    int n1 = b.node(1, 0, 0), n2 = b.node(2, 3, 0);
    int type = etype::kBeam2;
    int k = kind::kStiffness;
    std::string w = c.what;
    if (w == "zero length") b.m.nodeXYZ(1, n2) = 0;
    if (w == "material undefined") b.m.matDefCount(mat) = 0;
    if (w == "property undefined") b.m.geoDefCount(geo) = 0;
    if (w == "node undefined") b.m.nodeDefCount(n2) = 0;
    if (w == "Iz zero") b.m.geoProp(prop::kIz, geo) = 0;
    if (w == "bar area zero") b.m.geoProp(prop::kArea, geo) = 0, type = etype::kBar2;
    if (w == "mass without density") b.m.matProp(prop::kD, mat) = 0, k = kind::kMass;
    int e = b.element(1, type, mat, geo, {n1, w == "missing last node" ? 0 : n2});
    const ElementMatrices em = elementMatrices(b.s, e, k);
    EXPECT_EQ(reportElementMatrices(b.s, em), c.result);
    EXPECT_EQ(b.errors(), std::vector<int>{c.code});
    if (w == "Iz zero") {
      // The matrix is still built: axial terms, no bending.
      EXPECT_FLOAT_EQ(em.ek(1, 1), 2.0f / 3.0f);
      EXPECT_EQ(em.ek(2, 2), 0.0f);
    }
  }
}

// --- Nodal transformations ------------------------------------------------------------

TEST(ElementMatrices, RigidLinkIsNTransposeKN) {
  // Plane frame: a beam from node A to node B; A is a slave of master M.
  BareModel b(2);
  const float E = 10, A = 2, I = 1;
  int mat = b.material(1, E), geo = b.geo(1, A, 0, 0, I);
  int nA = b.node(1, 2.0f, 1.0f), nB = b.node(2, 6.0f, 1.0f), nM = b.node(3, 0.5f, -1.0f);
  int e = b.element(1, etype::kBeam2, mat, geo, {nA, nB});
  Mat plain = globalMatrix(b, e, kind::kStiffness);
  b.s.fe.setCount() = 1;
  b.s.fe.setNodeCount() = 2;
  b.m.setStart(1) = 1;
  b.m.setStart(2) = 3;
  b.m.setNode(1) = static_cast<int8_t>(nM);
  b.m.setNode(2) = static_cast<int8_t>(nA);
  b.m.nodeFlags(nM) = nodeflag::kSetMember | nodeflag::kSetMaster;
  b.m.nodeFlags(nA) = nodeflag::kSetMember;
  Mat linked = globalMatrix(b, e, kind::kStiffness);
  Mat n(6, 6);
  for (int i = 1; i <= 6; ++i) n(i, i) = 1;
  const double dx = 2.0 - 0.5, dy = 1.0 - (-1.0);
  n(1, 3) = -dy;
  n(2, 3) = dx;
  expectNear(linked, congruent(plain, n));
  EXPECT_EQ(last.eqNode[1], nM);
  EXPECT_EQ(last.eqNode[2], nB);
  // A bar end linked in 2-D grows from two DOFs to three.
  int bar = b.element(2, etype::kBar2, mat, geo, {nA, nB});
  Mat kb = globalMatrix(b, bar, kind::kStiffness);
  EXPECT_EQ(kb.n, 5);
  EXPECT_EQ(last.dofMask[1], 0x62);
  fetest::expectSymmetric(kb);
}

// A member's position stands for its master's equations: when the master
// has its own axes, the linked matrix is turned into them as well (the
// member's own flags carry no system).  Beam from slave A to B, master M
// turned 45 degrees about z: K = N' (rigid-link K) N with N turning M's
// dx, dy.
TEST(ElementMatrices, RigidLinkToATurnedMasterIsTurnedIntoItsAxes) {
  BareModel b(2);
  int mat = b.material(1, 10), geo = b.geo(1, 2, 0, 0, 1);
  int nA = b.node(1, 2.0f, 1.0f), nB = b.node(2, 6.0f, 1.0f), nM = b.node(3, 0.5f, -1.0f);
  int e = b.element(1, etype::kBeam2, mat, geo, {nA, nB});
  b.s.fe.setCount() = 1;
  b.s.fe.setNodeCount() = 2;
  b.m.setStart(1) = 1;
  b.m.setStart(2) = 3;
  b.m.setNode(1) = static_cast<int8_t>(nM);
  b.m.setNode(2) = static_cast<int8_t>(nA);
  b.m.nodeFlags(nM) = nodeflag::kSetMember | nodeflag::kSetMaster;
  b.m.nodeFlags(nA) = nodeflag::kSetMember;
  Mat linked = globalMatrix(b, e, kind::kStiffness);
  b.s.fe.nodalSysCount() = 1;
  b.m.nodalSysNode(1) = static_cast<int8_t>(nM);
  b.m.nodalSysAngle(3, 1) = 45.0f;
  b.m.nodeFlags(nM) |= nodeflag::kOwnSystem;
  Mat turned = globalMatrix(b, e, kind::kStiffness);
  Mat n(6, 6);
  for (int i = 1; i <= 6; ++i) n(i, i) = 1;
  const double c = std::sqrt(0.5);
  n(1, 1) = c, n(1, 2) = -c, n(2, 1) = c, n(2, 2) = c;  // column j = nodal axis j
  expectNear(turned, congruent(linked, n));
  EXPECT_GT(std::fabs(turned(1, 2) - linked(1, 2)), 1e-3 * fetest::maxAbs(linked));
  EXPECT_EQ(last.eqNode[1], nM);
}

TEST(ElementMatrices, RigidLinkInSpaceAndGrid) {
  for (int sp : {3, 4}) {
    SCOPED_TRACE(sp);
    BareModel b(sp);
    int mat = b.material(1, 10, 1, 4), geo = b.geo(1, 2, 1, 1, 1);
    int nA = b.node(1, 1, 2, sp == 3 ? 3 : 0), nB = b.node(2, 5, 1, sp == 3 ? 4 : 0);
    int nM = b.node(3, -1, 0.5f, sp == 3 ? 1 : 0);
    int e = b.element(1, etype::kBeam2, mat, geo, {nA, nB});
    Mat plain = globalMatrix(b, e, kind::kStiffness);
    b.s.fe.setCount() = 1;
    b.s.fe.setNodeCount() = 2;
    b.m.setStart(1) = 1;
    b.m.setStart(2) = 3;
    b.m.setNode(1) = static_cast<int8_t>(nM);
    b.m.setNode(2) = static_cast<int8_t>(nA);
    b.m.nodeFlags(nM) = nodeflag::kSetMember | nodeflag::kSetMaster;
    b.m.nodeFlags(nA) = nodeflag::kSetMember;
    Mat linked = globalMatrix(b, e, kind::kStiffness);
    // The arm is A minus M: (1 − (−1), 2 − 0.5, 3 − 1) = (2, 1.5, 2). In the grid both nodes have
    // z = 0.
    const double ox = 2, oy = 1.5, oz = sp == 3 ? 2 : 0;
    const int per = sp == 3 ? 6 : 3;
    Mat n(2 * per, 2 * per);
    for (int i = 1; i <= 2 * per; ++i) n(i, i) = 1;
    if (sp == 3) {
      // These are the components of ω × arm. For example, the x displacement gains ry·oz − rz·oy,
      // so columns 5 and 6 of row 1 hold oz and −oy.
      n(1, 5) = oz, n(1, 6) = -oy, n(2, 4) = -oz, n(2, 6) = ox, n(3, 4) = oy, n(3, 5) = -ox;
    } else {
      n(1, 2) = oy, n(1, 3) = -ox;  // dz = dz_master + rx·dy − ry·dx
    }
    expectNear(linked, congruent(plain, n));
    // The linked element still moves rigidly with its master.
    expectRigidNullSpace(b, linked, sp == 3 ? 6 : 3);
  }
}

TEST(ElementMatrices, RotatedNodeGivesStiffnessInNodalAxes) {
  // A bar along x whose node 2 has its own system turned 90° about z: the
  // bar's stiffness acts along the node's y axis, the same in 2-D and 3-D.
  for (int sp : {2, 3}) {
    SCOPED_TRACE(sp);
    BareModel b(sp);
    const float E = 6, A = 2, L = 3;
    int n1 = b.node(1, 0, 0, 0), n2 = b.node(2, L, 0, 0);
    int e = b.element(1, etype::kBar2, b.material(1, E), b.geo(1, A), {n1, n2});
    b.s.fe.nodalSysCount() = 1;
    b.m.nodalSysNode(1) = static_cast<int8_t>(n2);
    b.m.nodalSysAngle(3, 1) = 90.0f;
    b.m.nodeFlags(n2) = nodeflag::kOwnSystem;
    Mat k = globalMatrix(b, e, kind::kStiffness);
    const int y2 = sp + 2, x2 = sp + 1;
    const double ka = E * A / L;
    // EA/L is 4. In nodal axes it sits on y, and nodal x, now perpendicular to the bar, has no
    // stiffness.
    EXPECT_NEAR(k(y2, y2), ka, 1e-5);
    EXPECT_NEAR(k(x2, x2), 0.0, 1e-5);
    EXPECT_NEAR(k(1, y2), ka, 1e-5);  // global x of node 2 = − nodal y
    // Against Nᵀ K N with N built here: nodal x = (c, s), nodal y = (−s, c).
    b.m.nodeFlags(n2) = 0;
    Mat plain = globalMatrix(b, e, kind::kStiffness);
    Mat n(2 * sp, 2 * sp);
    for (int i = 1; i <= 2 * sp; ++i) n(i, i) = 1;
    n(x2, x2) = 0, n(x2, y2) = -1, n(y2, x2) = 1, n(y2, y2) = 0;
    expectNear(k, congruent(plain, n));
  }
}

TEST(ElementMatrices, NodalSystemFromTheMemberIsTheMemberAxes) {
  // A space member in a general direction; node 2's system is to be taken
  // from the member: in nodal axes the matrix at node 2 is the element-axis
  // matrix.
  BareModel b(3);
  int n1 = b.node(1, 0, 0, 0), n2 = b.node(2, 2, 3, 6);
  int e = b.element(1, etype::kBeam2, b.material(1, 5, 1, 2), b.geo(1, 1, 1, 2, 3), {n1, n2});
  // Taken before the nodal systems are entered, as the reference for both ends.
  Mat local = localMatrix(b, e, kind::kStiffness);
  b.s.fe.nodalSysCount() = 2;
  // A negative node index marks a system whose angles are still to be derived from a member. The
  // first global build that meets the node fills them in and makes the index positive.
  b.m.nodalSysNode(1) = static_cast<int8_t>(-n1);
  b.m.nodalSysNode(2) = static_cast<int8_t>(-n2);
  b.m.nodeFlags(n1) = b.m.nodeFlags(n2) = nodeflag::kOwnSystem;
  Mat k = globalMatrix(b, e, kind::kStiffness);
  EXPECT_EQ(b.m.nodalSysNode(2), n2);  // the mark is cleared
  // With nodal axes equal to the member's, N is Tᵀ and the product T·N is the identity, so the
  // global matrix returns to the element one. The tolerance is wider because the rotation passes
  // through angles and back.
  expectNear(k, local, 5e-5);
  // Vertical members too.
  BareModel v(3);
  int a = v.node(1, 0, 0, 0), c = v.node(2, 0, -4, 0);
  int ev = v.element(1, etype::kBeam2, v.material(1, 5, 1, 2), v.geo(1, 1, 1, 2, 3), {a, c});
  Mat lv = localMatrix(v, ev, kind::kStiffness);
  v.s.fe.nodalSysCount() = 2;
  v.m.nodalSysNode(1) = static_cast<int8_t>(-a);
  v.m.nodalSysNode(2) = static_cast<int8_t>(-c);
  v.m.nodeFlags(a) = v.m.nodeFlags(c) = nodeflag::kOwnSystem;
  expectNear(globalMatrix(v, ev, kind::kStiffness), lv, 5e-5);
}

TEST(ElementMatrices, MemberAnglesMatchTheNodalRotation) {
  // The angles of a direction rebuild the element rotation R: the nodal
  // block's columns are R's rows.
  const float dirs[][3] = {{1, 0, 0}, {0, 1, 0}, {0, -2, 0}, {3, 4, 12}, {-1, 2, -2}, {0, 0, -5}};
  for (const auto& d : dirs) {
    BareModel b(3);
    int n1 = b.node(1, 1, 1, 1), n2 = b.node(2, 1 + d[0], 1 + d[1], 1 + d[2]);
    std::array<float, 4> ang{};
    ASSERT_EQ(memberAngles(b.s, n1, n2, ang), 0);
    int e = b.element(1, etype::kBar2, b.material(1, 1), b.geo(1, 1), {n1, n2});
    localMatrix(b, e, kind::kStiffness);
    auto blk = nodalRotationBlock(3, ang[1] * kDegPerRad, ang[2] * kDegPerRad, ang[3] * kDegPerRad);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(blk[j - 1][i - 1], last.r(i, j), 2e-5);
  }
}

// --- The matrices as a function of the model -------------------------------------

// The model's bytes and counts, to see that a build left them as they were.
struct ModelSnapshot {
  std::vector<unsigned char> block;
  std::array<int16_t, 20> counts;
  int errors;
  explicit ModelSnapshot(BareModel& b)
      : block(b.m.bytes(), b.m.bytes() + blk::kBlockBytes), counts(b.s.fe.counts), errors(b.s.ctl.nErrors) {}
  bool operator==(const ModelSnapshot&) const = default;
};

bool sameMatrices(const ElementMatrices& a, const ElementMatrices& b) {
  return a.order == b.order && a.ekData == b.ekData && a.tData == b.tData && a.rData == b.rData &&
         a.dofMask == b.dofMask && a.eqNode == b.eqNode && a.length == b.length && a.angles == b.angles &&
         a.codeCount == b.codeCount && a.codes == b.codes && a.result == b.result;
}

TEST(ElementMatricesFunction, PlaneBeamIsTheClosedFormWithItsPositions) {
  BareModel b(2);
  const float E = 30.0f, A = 4.0f, I = 2.0f, L = 5.0f;
  const int n1 = b.node(7, 1.0f, 1.0f), n2 = b.node(8, 1.0f + L, 1.0f);
  const int e = b.element(3, etype::kBeam2, b.material(1, E), b.geo(1, A, 0, 0, I), {n1, n2});
  const ElementMatrices em = elementMatrices(b.s, e, kind::kStiffness);
  ASSERT_EQ(em.result, 0);
  EXPECT_EQ(em.codeCount, 0);
  EXPECT_EQ(em.order, 6);
  EXPECT_EQ(em.nodesOfType, 2);
  EXPECT_EQ(em.eqNode[1], n1);
  EXPECT_EQ(em.eqNode[2], n2);
  EXPECT_EQ(em.dofMask[1], 0x62);
  EXPECT_EQ(em.dofMask[2], 0x62);
  EXPECT_FLOAT_EQ(em.length, L);
  EXPECT_FLOAT_EQ(em.ek(1, 1), E * A / L);
  EXPECT_FLOAT_EQ(em.ek(2, 2), 12 * E * I / (L * L * L));
  EXPECT_FLOAT_EQ(em.ek(5, 2), -12 * E * I / (L * L * L));
  EXPECT_FLOAT_EQ(em.ek(3, 2), 6 * E * I / (L * L));
  EXPECT_FLOAT_EQ(em.ek(3, 3), 4 * E * I / L);
  EXPECT_FLOAT_EQ(em.ek(6, 3), 2 * E * I / L);
  // Along x the element axes are the global ones.
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(em.t(i, j), i == j ? 1.0f : 0.0f) << i << "," << j;
}

TEST(ElementMatricesFunction, RotatedBarHasItsTurnInT) {
  // A bar at 30 degrees in 2-D: T = diag(R, R), R = [c s; -s c].
  BareModel b(2);
  const double th = 30.0 * kPi / 180.0, L = 2.0;
  const int e = b.element(1, etype::kBar2, b.material(1, 5.0f), b.geo(1, 1.0f),
                          {b.node(1, 0, 0), b.node(2, float(L * std::cos(th)), float(L * std::sin(th)))});
  const ElementMatrices em = elementMatrices(b.s, e, kind::kStiffness);
  ASSERT_EQ(em.result, 0);
  ASSERT_EQ(em.order, 4);
  const double c = std::cos(th), sn = std::sin(th);
  const double t[4][4] = {{c, sn, 0, 0}, {-sn, c, 0, 0}, {0, 0, c, sn}, {0, 0, -sn, c}};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(em.t(i, j), t[i - 1][j - 1], 1e-6) << i << "," << j;
  EXPECT_NEAR(em.angles[3], th, 1e-6);
  EXPECT_NEAR(em.length, L, 1e-6);
  // The transformation kind gives T itself, in both axes.
  Mat tk = fetest::ekOf(elementMatrices(b.s, e, kind::kTransform));
  Mat ta = fetest::ekOf(elementMatrices(b.s, e, kind::kTransform, ElementAxes::kAssembly));
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      EXPECT_NEAR(tk(i, j), t[i - 1][j - 1], 1e-6);
      EXPECT_NEAR(ta(i, j), t[i - 1][j - 1], 1e-6);
    }
  // In global axes the stiffness is Tᵀ K T.
  const double k = 5.0 / L;
  const ElementMatrices g = elementMatrices(b.s, e, kind::kStiffness, ElementAxes::kAssembly);
  EXPECT_NEAR(g.ek(1, 1), k * c * c, 1e-5);
  EXPECT_NEAR(g.ek(2, 1), k * c * sn, 1e-5);
  EXPECT_NEAR(g.ek(3, 1), -k * c * c, 1e-5);
}

TEST(ElementMatricesFunction, CallingItTwiceGivesTheSameAndLeavesTheModel) {
  // A space frame with a constraint-set member, a turned node and a node
  // whose axes are still to come from its first member: every path of the
  // build, none of which may leave a trace in the model or the queue.
  BareModel b(3);
  const int mat = b.material(1, 10, 1, 4), geo = b.geo(1, 2, 1, 1, 0);  // Iz = 0: code 13
  const int nA = b.node(1, 1, 2, 3), nB = b.node(2, 5, 1, 4), nM = b.node(3, -1, 0.5f, 1), nC = b.node(4, 5, 6, 7);
  const int e1 = b.element(1, etype::kBeam2, mat, geo, {nA, nB});
  const int e2 = b.element(2, etype::kBeam2, mat, geo, {nB, nC});
  b.s.fe.setCount() = 1;
  b.s.fe.setNodeCount() = 2;
  b.m.setStart(1) = 1;
  b.m.setStart(2) = 3;
  b.m.setNode(1) = static_cast<int8_t>(nM);
  b.m.setNode(2) = static_cast<int8_t>(nA);
  b.m.nodeFlags(nM) = nodeflag::kSetMember | nodeflag::kSetMaster;
  b.m.nodeFlags(nA) = nodeflag::kSetMember;
  b.s.fe.nodalSysCount() = 1;
  b.m.nodalSysNode(1) = static_cast<int8_t>(-nB);
  b.m.nodeFlags(nB) = nodeflag::kOwnSystem;
  const ModelSnapshot before(b);
  for (int e : {e1, e2})
    for (ElementAxes axes : {ElementAxes::kElement, ElementAxes::kAssembly})
      for (int k : {kind::kStiffness, kind::kMass, kind::kGeometric, kind::kTransform}) {
        SCOPED_TRACE(testing::Message() << "element " << e << " kind " << k);
        const ElementMatrices first = elementMatrices(b.s, e, k, axes);
        const ElementMatrices second = elementMatrices(b.s, e, k, axes);
        EXPECT_TRUE(sameMatrices(first, second));
        EXPECT_TRUE(ModelSnapshot(b) == before);
        if (k == kind::kStiffness) {
          ASSERT_EQ(first.codeCount, 1);  // collected, not queued
          EXPECT_EQ(first.codes[0], 13);
        }
      }
  // The rigid link took the member to its master in global axes only.
  EXPECT_EQ(elementMatrices(b.s, e1, kind::kStiffness).eqNode[1], nA);
  EXPECT_EQ(elementMatrices(b.s, e1, kind::kStiffness, ElementAxes::kAssembly).eqNode[1], nM);
  EXPECT_EQ(elementMatrices(b.s, e1, kind::kStiffness, ElementAxes::kAssembly).order, 12);
}

TEST(ElementMatricesFunction, ADerivedNodalSystemTakesItsFirstMembersAngles) {
  // Node B's axes come from the first element that reaches it.  Built as a
  // function, the first element's angles are carried to the second without
  // touching the model; the assembly loop keeps them in the model.
  BareModel b(2);
  const int mat = b.material(1, 10), geo = b.geo(1, 2, 0, 0, 1);
  const int nA = b.node(1, 0, 0), nB = b.node(2, 3, 4), nC = b.node(3, 3, 9);
  const int e1 = b.element(1, etype::kBeam2, mat, geo, {nA, nB});  // at atan2(4, 3)
  const int e2 = b.element(2, etype::kBeam2, mat, geo, {nB, nC});  // at 90 degrees
  b.s.fe.nodalSysCount() = 1;
  b.m.nodalSysNode(1) = static_cast<int8_t>(-nB);
  b.m.nodeFlags(nB) = nodeflag::kOwnSystem;
  const ModelSnapshot before(b);
  DerivedNodalSystems derived;
  const ElementMatrices k1 = elementMatrices(b.s, e1, kind::kStiffness, ElementAxes::kAssembly, &derived);
  const ElementMatrices k2 = elementMatrices(b.s, e2, kind::kStiffness, ElementAxes::kAssembly, &derived);
  EXPECT_TRUE(ModelSnapshot(b) == before);
  ASSERT_EQ(derived.count, 1);
  EXPECT_EQ(derived.entry[0], 1);
  EXPECT_EQ(derived.node[0], nB);
  EXPECT_NEAR(derived.degrees[0][3], std::atan2(4.0, 3.0) * 180.0 / kPi, 1e-4);
  // Element 2 alone would have taken its own 90 degrees.
  const ElementMatrices alone = elementMatrices(b.s, e2, kind::kStiffness, ElementAxes::kAssembly);
  EXPECT_FALSE(alone.ekData == k2.ekData);
  // The assembly loop gives the same matrices and keeps the angles.
  std::vector<Mat> seen;
  auto collect = [](Session&, const ElementMatrices& em, void* ctx) {
    static_cast<std::vector<Mat>*>(ctx)->push_back(fetest::ekOf(em));
  };
  const int list[] = {e1, e2};
  ASSERT_EQ(computeElementMatrices(b.s, kind::kStiffness, list, collect, &seen), 0);
  ASSERT_EQ(seen.size(), 2u);
  expectNear(seen[0], fetest::ekOf(k1), 1e-7);
  expectNear(seen[1], fetest::ekOf(k2), 1e-7);
  EXPECT_EQ(b.m.nodalSysNode(1), nB);
  EXPECT_FLOAT_EQ(b.m.nodalSysAngle(3, 1), derived.degrees[0][3]);
}

}  // namespace
}  // namespace velor
