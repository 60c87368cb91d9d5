// The worked analyses of examples/ run end to end through the real main
// loop; their displacements, reactions, member forces, frequencies and
// critical loads are checked against closed forms or an independent
// calculation, and every solution against equilibrium.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/test_harness.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "matrix/library.h"

namespace velor {
namespace {

using testing::TestSession;

// Reads an example's command text from the source tree. A missing file yields an empty string,
// which is recorded as a failure without stopping the test.
std::string example(const std::string& name) {
  std::ifstream in(std::string(VELOR_SOURCE_DIR) + "/examples/" + name + ".dat");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_FALSE(ss.str().empty()) << name;
  return ss.str();
}

// A copy of a library matrix, addressed by 1-based row and column and stored column by column. In
// a 12-row matrix, element (12, 2) is at index 1 * 12 + 11 = 23.
struct Matrix {
  int rows = 0, cols = 0;
  std::vector<float> v;
  // NaN outside the matrix, so that a missing result fails every check.
  float operator()(int r, int c = 1) const {
    if (r < 1 || r > rows || c < 1 || c > cols) return std::nanf("");
    return v[static_cast<size_t>((c - 1) * rows + (r - 1))];
  }
};

// Copies a matrix out of the library file. An unknown name is recorded as a failure and gives an
// empty Matrix, whose elements all read as NaN.
Matrix matrix(Session& s, const std::string& name) {
  Matrix m;
  const int i = findMatrixNamed(s.lib, name);
  EXPECT_NE(i, 0) << name;
  if (i == 0) return m;
  const MatEntry& e = s.lib.dir[i];
  m.rows = e.rows;
  m.cols = e.cols;
  std::vector<float> buf(static_cast<size_t>(e.recCount) * kRecordValues);
  EXPECT_TRUE(s.lib.file.readRecords(e.firstRec, e.recCount, buf.data()));
  // Whole records were read; only the first rows * cols values belong to the matrix.
  m.v.assign(buf.begin(), buf.begin() + m.rows * m.cols);
  return m;
}

// The model block wherever it is now (slot 3 or the library file).
struct Model {
  std::vector<float> values;
  // The view points into values, so it must not outlive this Model.
  FeModel view() { return FeModel(reinterpret_cast<unsigned char*>(values.data())); }
  // When slot 3 holds the model, its contents are copied from memory; otherwise the block's
  // records are read from the file. If there is no model, the values stay zero.
  explicit Model(Session& s) : values(kWorkValues, 0.0f) {
    const int m = locateFeModel(s);
    EXPECT_NE(m, 0);
    if (m == 0) return;
    if (s.lib.slot[3].mat == m)
      std::copy(s.lib.work[3].begin(), s.lib.work[3].end(), values.begin());
    else
      s.lib.file.readRecords(s.lib.dir[m].firstRec, blk::kBlockRecords, values.data());
  }
};

// One solved case: U (all equations), R (reactions), F (loads) and the
// equation of each node and DOF.
struct Solved {
  TestSession t;
  int menus = 0;
  Matrix u, r, f;
  std::vector<float> block;
  // The example has to run first, since the matrices and the model block are its results. All of
  // them are copied, so the later queries do not depend on what is in slot 3.
  explicit Solved(const std::string& name) {
    menus = t.run(example(name));
    u = matrix(t.s, "U");
    r = matrix(t.s, "R");
    f = matrix(t.s, "F");
    Model m(t.s);
    block = m.values;
  }
  FeModel model() { return FeModel(reinterpret_cast<unsigned char*>(block.data())); }
  // Turns a node number from the input data into its 1-based position in the model, or 0 when no
  // node has that number.
  int nodeIndex(int number) {
    FeModel m = model();
    for (int n = 1; n <= t.s.fe.nodeCount(); ++n)
      if (m.nodeNumber(n) == number) return n;
    return 0;
  }
  int eq(int node, int dof) { return model().nodeDof(dof, nodeIndex(node)); }
  // A DOF whose equation number lies outside U reads as zero displacement.
  float disp(int node, int dof) {
    const int e = eq(node, dof);
    return e >= 1 && e <= u.rows ? u(e) : 0.0f;
  }
  // Reaction at a constrained DOF (0 for a free one).
  float reaction(int node, int dof) {
    // Free equations come first, 1 to nfem, and R holds only the constrained ones after them. With
    // nfem = 6, equation 7 is row 1 of R.
    const int e = eq(node, dof), nf = t.s.fe.nfem();
    return e > nf && e - nf <= r.rows ? r(e - nf) : 0.0f;
  }
  // Sum over all nodes of reactions plus loads for DOF dof: zero when the
  // structure is in equilibrium.
  double resultant(int dof) {
    FeModel m = model();
    double sum = 0;
    const int nf = t.s.fe.nfem();
    // Several nodes may share an equation; marking it as seen keeps its load and reaction from
    // being added twice.
    std::vector<bool> seen(static_cast<size_t>(t.s.fe.mfem()) + 1, false);
    for (int n = 1; n <= t.s.fe.nodeCount(); ++n) {
      const int e = m.nodeDof(dof, n);
      if (e < 1 || seen[static_cast<size_t>(e)]) continue;
      seen[static_cast<size_t>(e)] = true;
      sum += f(e);
      if (e > nf) sum += r(e - nf);
    }
    return sum;
  }
  // Moment about the origin (2-D, about z) of reactions and loads.
  double momentZ() {
    // Adds x * Fy - y * Fx + Mz for every node. A cantilever fixed at the origin with 10 downwards
    // at x = 3 gives -30 from the load and +30 from the support moment, so 0.
    FeModel m = model();
    double sum = 0;
    const int nf = t.s.fe.nfem();
    for (int n = 1; n <= t.s.fe.nodeCount(); ++n) {
      const double x = m.nodeXYZ(1, n), y = m.nodeXYZ(2, n);
      auto total = [&](int dof) -> double {
        const int e = m.nodeDof(dof, n);
        if (e < 1) return 0.0;
        return f(e) + (e > nf ? r(e - nf) : 0.0f);
      };
      sum += x * total(2) - y * total(1) + total(6);
    }
    return sum;
  }
};

// The tolerance is a fraction of the expected value and would shrink to nothing for an expected
// zero; such checks use EXPECT_NEAR with an absolute tolerance.
void expectRel(double actual, double expected, double rel, const char* what) {
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
}

TEST(AnalysisExamples, CantileverTipDeflectionRotationAndSupport) {
  Solved c("cantilever");
  EXPECT_EQ(c.menus, 0);
  // These values give a tip deflection of -10 * 27 / 60000 = -0.0045 and a tip rotation of -10 * 9
  // / 40000 = -0.00225.
  const double P = 10, L = 3, EI = 2.0e4;
  expectRel(c.disp(3, 2), -P * L * L * L / (3 * EI), 1e-4, "tip deflection");
  expectRel(c.disp(3, 6), -P * L * L / (2 * EI), 1e-4, "tip rotation");
  expectRel(c.reaction(1, 2), P, 1e-4, "support force");
  expectRel(c.reaction(1, 6), P * L, 1e-4, "support moment");
  EXPECT_NEAR(c.resultant(1), 0, 1e-3);
  EXPECT_NEAR(c.resultant(2), 0, 1e-3);
  EXPECT_NEAR(c.momentZ(), 0, 1e-3);
  // The reports are in the print file.
  const std::string prt = c.t.printFile();
  EXPECT_NE(prt.find(" Node  Displacement"), std::string::npos);
  // Three nodes with three DOFs each make 9 equations: 6 free and 3 held by the support. The
  // spacing is part of the match.
  EXPECT_NE(prt.find("FEM partitions (nfem,mnfem)     6   3"), std::string::npos);
  EXPECT_NE(prt.find(" node          . ELEMENT   2"), std::string::npos);
}

TEST(AnalysisExamples, ProppedCantilever) {
  Solved c("propped_cantilever");
  EXPECT_EQ(c.menus, 0);
  // The prop takes 5 * 20 / 16 = 6.25 and the fixed end 13.75, together the load of 20; the fixed
  // end moment is 3 * 20 * 4 / 16 = 15.
  const double P = 20, L = 4, EI = 2.0e4;
  expectRel(c.reaction(3, 2), 5 * P / 16, 1e-4, "prop");
  expectRel(c.reaction(1, 2), 11 * P / 16, 1e-4, "fixed end force");
  expectRel(c.reaction(1, 6), 3 * P * L / 16, 1e-4, "fixed end moment");
  expectRel(c.disp(2, 2), -7 * P * L * L * L / (768 * EI), 1e-4, "midspan deflection");
  EXPECT_NEAR(c.resultant(2), 0, 1e-3);
  EXPECT_NEAR(c.momentZ(), 0, 1e-3);
}

TEST(AnalysisExamples, TwoBarTruss) {
  Solved c("two_bar_truss");
  EXPECT_EQ(c.menus, 0);
  // Each bar carries 10 / (2 * 0.8) = 6.25. Its horizontal part is 6.25 * 0.6 = 3.75, with
  // opposite signs at the two supports.
  const double P = 10, EA = 2.0e5, L = 5, sin = 0.8;
  expectRel(c.disp(3, 2), -P * L / (2 * EA * sin * sin), 1e-4, "apex deflection");
  EXPECT_NEAR(c.disp(3, 1), 0, 1e-9);
  expectRel(c.reaction(1, 2), P / 2, 1e-4, "vertical reaction");
  expectRel(c.reaction(1, 1), 3.75, 1e-4, "horizontal reaction left");
  expectRel(c.reaction(2, 1), -3.75, 1e-4, "horizontal reaction right");
  EXPECT_NEAR(c.resultant(1), 0, 1e-3);
  EXPECT_NEAR(c.resultant(2), 0, 1e-3);
  // Bar force 6.25 kN compression in both members.
  EXPECT_NE(c.t.printFile().find("   1  6.25000000"), std::string::npos);
}

// An independent plane-frame calculation in double precision: textbook
// frame element, global assembly and Gaussian elimination.
std::vector<double> portalByHand() {
  struct Node { double x, y; };
  const Node nodes[4] = {{0, 0}, {6, 0}, {0, 4}, {6, 4}};
  struct Elem { int a, b; double A, I; };
  const Elem elems[3] = {{0, 2, 0.01, 1e-4}, {1, 3, 0.01, 1e-4}, {2, 3, 0.01, 2e-4}};
  const double E = 2.0e8;
  // K is a 12 x 12 matrix stored row by row: four nodes with x, y and rotation each, so node index
  // i owns entries 3i to 3i + 2.
  std::vector<double> K(144, 0.0), F(12, 0.0);
  for (const Elem& el : elems) {
    const double dx = nodes[el.b].x - nodes[el.a].x, dy = nodes[el.b].y - nodes[el.a].y;
    const double L = std::sqrt(dx * dx + dy * dy), c = dx / L, s = dy / L;
    // Stiffness in the member's own axes, ordered axial, transverse, rotation for end a and then
    // for end b. Axial and bending terms do not couple.
    double k[6][6] = {};
    const double ea = E * el.A / L, ei = E * el.I;
    k[0][0] = k[3][3] = ea;
    k[0][3] = k[3][0] = -ea;
    k[1][1] = k[4][4] = 12 * ei / (L * L * L);
    k[1][4] = k[4][1] = -12 * ei / (L * L * L);
    k[1][2] = k[2][1] = k[1][5] = k[5][1] = 6 * ei / (L * L);
    k[4][2] = k[2][4] = k[4][5] = k[5][4] = -6 * ei / (L * L);
    k[2][2] = k[5][5] = 4 * ei / L;
    k[2][5] = k[5][2] = 2 * ei / L;
    // T turns global displacements into member axes; the rotation is the same in both. For a
    // column c = 0 and s = 1, so its axial direction is global y.
    double T[6][6] = {};
    for (int b = 0; b < 2; ++b) {
      T[3 * b][3 * b] = c;
      T[3 * b][3 * b + 1] = s;
      T[3 * b + 1][3 * b] = -s;
      T[3 * b + 1][3 * b + 1] = c;
      T[3 * b + 2][3 * b + 2] = 1;
    }
    const int dof[6] = {3 * el.a, 3 * el.a + 1, 3 * el.a + 2, 3 * el.b, 3 * el.b + 1, 3 * el.b + 2};
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        double v = 0;
        // Adds the element's share, T transposed * k * T, into the global matrix; += is needed
        // because members meeting at a node both contribute there.
        for (int p = 0; p < 6; ++p)
          for (int q = 0; q < 6; ++q) v += T[p][i] * k[p][q] * T[q][j];
        K[dof[i] * 12 + dof[j]] += v;
      }
  }
  // A sideways load of 10 at node 3 and downward loads of 20 at nodes 3 and 4.
  F[6] = 10;
  F[7] = -20;
  F[10] = -20;
  // Free DOFs: nodes 3 and 4 (indexes 6..11).
  const int n = 6;
  std::vector<double> a(n * n), b(n);
  for (int i = 0; i < n; ++i) {
    b[i] = F[6 + i];
    // The base nodes do not move, so their columns contribute nothing and the lower right 6 x 6
    // part is enough.
    for (int j = 0; j < n; ++j) a[i * n + j] = K[(6 + i) * 12 + (6 + j)];
  }
  // Rows are not exchanged: the stiffness matrix of a properly supported frame is symmetric and
  // positive definite, so its pivots stay positive.
  for (int p = 0; p < n; ++p)
    for (int i = p + 1; i < n; ++i) {
      const double m = a[i * n + p] / a[p * n + p];
      for (int j = p; j < n; ++j) a[i * n + j] -= m * a[p * n + j];
      b[i] -= m * b[p];
    }
  std::vector<double> x(n);
  // Back substitution runs from the last unknown upwards, because each row needs the unknowns
  // after it.
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= a[i * n + j] * x[j];
    x[i] = sum / a[i * n + i];
  }
  return x;
}

TEST(AnalysisExamples, PortalFrameAgainstIndependentCalculation) {
  Solved c("portal_frame");
  EXPECT_EQ(c.menus, 0);
  const std::vector<double> x = portalByHand();
  // The program numbers the in-plane DOFs 1, 2 and 6, while x lists x, y and rotation of node 3
  // and then of node 4, hence the offset of 3.
  const int dofs[3] = {1, 2, 6};
  for (int k = 0; k < 3; ++k) {
    expectRel(c.disp(3, dofs[k]), x[k], 1e-3, "node 3");
    expectRel(c.disp(4, dofs[k]), x[3 + k], 1e-3, "node 4");
  }
  EXPECT_NEAR(c.resultant(1), 0, 1e-3);
  EXPECT_NEAR(c.resultant(2), 0, 1e-3);
  EXPECT_NEAR(c.momentZ(), 0, 1e-2);
}

// The L-shaped bracket, as a space frame and as a grid: bending of both
// members and torsion of the first.
double bracketDeflection() {
  // Bending gives 2 * (3.375 + 8) / 60000 = 0.000379 and torsion 2 * 2.25 * 2 / 16000 = 0.000563,
  // about 0.000942 in all.
  const double P = 2, L = 2, a = 1.5, EI = 2.0e4, GJ = 8.0e7 * 2.0e-4;
  return P * (a * a * a + L * L * L) / (3 * EI) + P * a * a * L / GJ;
}

TEST(AnalysisExamples, SpaceFrameBracket) {
  Solved c("space_frame");
  EXPECT_EQ(c.menus, 0);
  expectRel(c.disp(3, 2), -bracketDeflection(), 1e-4, "corner deflection");
  expectRel(c.reaction(1, 2), 2.0, 1e-4, "vertical reaction");
  // Only the sizes of the two moments are compared here, 2 * 1.5 = 3 and 2 * 2 = 4; the grid test
  // checks signs as well.
  expectRel(std::fabs(c.reaction(1, 4)), 3.0, 1e-4, "torque P a");
  expectRel(std::fabs(c.reaction(1, 6)), 4.0, 1e-4, "moment P L");
  for (int d = 1; d <= 3; ++d) EXPECT_NEAR(c.resultant(d), 0, 1e-3) << d;
}

TEST(AnalysisExamples, GridBracket) {
  Solved c("grid");
  EXPECT_EQ(c.menus, 0);
  expectRel(c.disp(3, 3), -bracketDeflection(), 1e-4, "corner deflection");
  expectRel(c.reaction(1, 3), 2.0, 1e-4, "vertical reaction");
  EXPECT_NEAR(c.resultant(3), 0, 1e-3);
  // Moments about the support: rx = y·Fz, ry = −x·Fz of the load, with the
  // reaction moments.
  expectRel(c.reaction(1, 4), 2.0 * 1.5, 1e-4, "moment about x");
  // The load has Fz = -2 at x = 2, so its moment about y is -2 * -2 = 4 and the support answers
  // with -4.
  expectRel(c.reaction(1, 5), -2.0 * 2.0, 1e-4, "moment about y");
}

TEST(AnalysisExamples, SupportSettlement) {
  Solved c("settlement");
  EXPECT_EQ(c.menus, 0);
  // With both ends held against rotation, the settlement causes an end shear of 12 * 20000 * 0.01
  // / 64 = 37.5 and an end moment of 6 * 20000 * 0.01 / 16 = 75.
  const double EI = 2.0e4, L = 4, d = 0.01;
  EXPECT_FLOAT_EQ(c.disp(3, 2), -0.01f);  // the prescribed value is kept
  expectRel(c.disp(2, 2), -d / 2, 1e-4, "midspan deflection");
  expectRel(c.disp(2, 6), -1.5 * d / L, 1e-4, "midspan rotation");
  expectRel(c.reaction(1, 2), 12 * EI * d / (L * L * L), 1e-4, "end shear");
  expectRel(c.reaction(1, 6), 6 * EI * d / (L * L), 1e-4, "end moment");
  expectRel(c.reaction(3, 2), -12 * EI * d / (L * L * L), 1e-4, "other end shear");
  EXPECT_NEAR(c.resultant(2), 0, 1e-3);
  EXPECT_NEAR(c.momentZ(), 0, 1e-2);
}

TEST(AnalysisExamples, FixedEndForcesOfAUniformLoad) {
  Solved c("fixed_end_forces");
  EXPECT_EQ(c.menus, 0);
  // The expected midspan deflection is -12800 / 7680000 = -0.001667, the end rotations are
  // 0.001333 in size with opposite signs, and each support carries half of 40.
  const double w = 10, L = 4, EI = 2.0e4;
  expectRel(c.disp(2, 2), -5 * w * L * L * L * L / (384 * EI), 1e-4, "midspan deflection");
  expectRel(c.disp(1, 6), -w * L * L * L / (24 * EI), 1e-4, "end rotation");
  expectRel(c.disp(3, 6), w * L * L * L / (24 * EI), 1e-4, "other end rotation");
  expectRel(c.reaction(1, 2), w * L / 2, 1e-4, "reaction");
  expectRel(c.reaction(3, 2), w * L / 2, 1e-4, "reaction");
  EXPECT_NEAR(c.resultant(2), 0, 1e-3);
  EXPECT_NEAR(c.momentZ(), 0, 1e-2);
  // Midspan moment w L^2 / 8 = 20 at node 2 of element 1.
  EXPECT_NE(c.t.printFile().find("   2 0.000000000 -0.00000164                                      20.0000019"),
            std::string::npos);
}

TEST(AnalysisExamples, FreeVibrationOfASimplySupportedBeam) {
  TestSession t;
  EXPECT_EQ(t.run(example("vibration")), 0);
  const Matrix w = matrix(t.s, "W");
  ASSERT_EQ(w.rows, 12);
  // The flexibility form lists the lowest mode first.
  const double base = std::pow(M_PI / 4.0, 2) * std::sqrt(2.0e4 / (7.85 * 0.01));
  expectRel(w(1), base, 2e-3, "first circular frequency");
  expectRel(w(2), 4 * base, 1e-2, "second circular frequency");
  expectRel(w(1, 2), base / (2 * M_PI), 2e-3, "first frequency in Hz");
}

// The k-th lowest eigenvalue of K x = lambda M x (K, M symmetric, M positive
// definite), in double precision: by Sylvester's law of inertia the number
// of eigenvalues below s is the number of negative pivots of K - s M, so the
// eigenvalue is found by bisection on that count.
double generalisedEigenvalue(const Matrix& k, const Matrix& m, int which) {
  const int n = k.rows;
  auto below = [&](double sigma) {
    std::vector<double> a(static_cast<size_t>(n * n));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) a[static_cast<size_t>(j * n + i)] = double(k(i + 1, j + 1)) - sigma * m(i + 1, j + 1);
    int negative = 0;
    for (int p = 0; p < n; ++p) {
      const double d = a[static_cast<size_t>(p * n + p)];
      if (d < 0) ++negative;
      for (int i = p + 1; i < n; ++i) {
        const double l = a[static_cast<size_t>(p * n + i)] / d;
        for (int j = p + 1; j < n; ++j) a[static_cast<size_t>(j * n + i)] -= l * a[static_cast<size_t>(j * n + p)];
      }
    }
    return negative;
  };
  double lo = 0, hi = 1;
  while (below(hi) < which && hi < 1e30) hi *= 2;
  for (int step = 0; step < 200 && hi - lo > 1e-13 * hi; ++step) {
    const double mid = 0.5 * (lo + hi);
    (below(mid) >= which ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(AnalysisExamples, LowestFrequenciesOfAStiffSpectrumFrame) {
  // omega^2 of the braced frame runs from about 62 to 4E7.  Its three lowest
  // frequencies must agree with a double-precision solution of the same K
  // and M to 1E-4.
  TestSession t;
  EXPECT_EQ(t.run(example("braced_frame")), 0);
  const Matrix k = matrix(t.s, "K"), m = matrix(t.s, "M"), w = matrix(t.s, "W");
  ASSERT_EQ(k.rows, 11);
  ASSERT_EQ(w.rows, 3);
  double exact[4] = {};
  for (int j = 1; j <= 3; ++j) {
    exact[j] = std::sqrt(generalisedEigenvalue(k, m, j));
    expectRel(w(j), exact[j], 1e-4, ("circular frequency " + std::to_string(j)).c_str());
  }
  EXPECT_GT(std::sqrt(generalisedEigenvalue(k, m, 11)) / exact[1], 500.0);
  // The model is one that needs the flexibility form: reduced the other way
  // (inv(Mu)' K inv(Mu)) its fundamental is off by more than 1E-4.
  EXPECT_EQ(t.run("invert Mu Mi\ntranspose Mi MiT\nmult MiT K S1\nmult S1 Mi S\neigen S VS LS\nfrequency LS WS\n"), 0);
  const Matrix ws = matrix(t.s, "WS");
  EXPECT_GT(std::fabs(ws(11) - exact[1]) / exact[1], 1e-4);
}

TEST(AnalysisExamples, BucklingOfACantileverColumn) {
  TestSession t;
  EXPECT_EQ(t.run(example("buckling")), 0);
  const Matrix p = matrix(t.s, "L");
  ASSERT_GE(p.rows, 1);
  // For a column fixed at one end and free at the other the critical load is pi^2 * EI / (4 *
  // L^2); with L = 4 that is about 3084. It is expected in the first row.
  expectRel(p(1), M_PI * M_PI * 2.0e4 / (4 * 16.0), 2e-3, "Euler load");
}

}  // namespace
}  // namespace velor
