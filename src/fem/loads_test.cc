// setbc, ef/em and femsolve through the real command loop.
#include <gtest/gtest.h>

#include <sstream>

#include "core/errors.h"
#include "fem/analysis_test_util.h"
#include "fem/end_loads.h"

namespace velor {
namespace {

using analysistest::Analysis;
using analysistest::twoBeams;

const std::string kFixed = "dbc 1 0.0 0.0\nrbc/z 1 0.0\n";

TEST(Setbc, PositionsByWordCount) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "f 3 1.0 -2.0\nm 2 5.0\nsetdof\nsetbc F\n"), 0);
  const auto f = a.matrix("F");
  ASSERT_EQ(f.rows, 9);
  EXPECT_EQ(a.attr("F"), attr::kLoadVector);
  EXPECT_FLOAT_EQ(f(a.eq(3, 1)), 1.0f);
  EXPECT_FLOAT_EQ(f(a.eq(3, 2)), -2.0f);
  EXPECT_FLOAT_EQ(f(a.eq(2, 6)), 5.0f);
  EXPECT_TRUE(a.s.fe.vectorsSet);
  EXPECT_FALSE(a.matrix(std::string("F") + kMarker).exists);
  EXPECT_EQ(a.run("setbc _ D G\n"), 0);
  EXPECT_EQ(a.attr("D"), attr::kDisplacement);
  EXPECT_TRUE(a.matrix("G").exists);
}

TEST(Setbc, RefusedStates) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "dbc/y 3 0.5\n"), 0);
  EXPECT_EQ(a.one("setbc U F"), 1);  // 140: not numbered
  EXPECT_EQ(a.run("setdof\n"), 0);
  EXPECT_EQ(a.one("setbc U F"), 1);  // 117: non-zero prescribed, two names
  EXPECT_FALSE(a.matrix("F").exists);
  EXPECT_EQ(a.one("setbc NoSuchK U F"), 1);  // 117: K missing
  EXPECT_FALSE(a.matrix("U").exists);
  EXPECT_EQ(a.run("femassembly K\n"), 0);
  EXPECT_EQ(a.one("setbc K U F"), 0);
  EXPECT_FALSE(a.s.fe.vectorsSet == false);
}

TEST(Setbc, CorrectedLoadVectorFromTheFullMatrixOrTheCouplingBlock) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "dbc/y 3 -0.01\nf 2 0.0 -3.0\nsetdof\nfemassembly/P K\n"
                  "setbc K U F\nduplicate F" + std::string(1, kMarker) + " C1\nsetbc Kab U F\n"),
            0);
  const auto c1 = a.matrix("C1"), c2 = a.matrix(std::string("F") + kMarker), k = a.matrix("K"), u = a.matrix("U");
  ASSERT_EQ(c1.rows, 9);
  ASSERT_EQ(c2.rows, 9);
  const int nf = a.s.fe.nfem();
  for (int i = 1; i <= 9; ++i) {
    double q = 0;
    if (i <= nf)
      for (int j = nf + 1; j <= 9; ++j) q += k(i, j) * u(j);
    const double f = a.matrix("F")(i);
    EXPECT_NEAR(c1(i), f - q, 1e-3 * (1 + std::fabs(f - q))) << i;
    EXPECT_NEAR(c2(i), c1(i), 1e-3 * (1 + std::fabs(c1(i)))) << i;
  }
  EXPECT_FLOAT_EQ(u(a.eq(3, 2)), -0.01f);
}

TEST(Setbc, ALoadThatLandsNowhereIsReportedAtOnce) {
  // The load at 7 has no equation to go to: setbc succeeds, the code is
  // reported as a warning on its own line, and the file goes on to solve.
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "nodepoint 7 9.0 9.0\nf 7 0.0 -50.0\nf 3 0.0 -4.0\nsetdof\nsetbc U F\n"
                  "femassembly/P K\nfemsolve Kaa U F\n"),
            0);
  EXPECT_TRUE(a.printed(" WARNING: error 116"));
  EXPECT_EQ(a.s.ctl.warnings, 1);
  EXPECT_EQ(a.s.ctl.nErrors, 0);
  // The cantilever of 4 carries the other load: P L^3 / 3EI at its end.
  EXPECT_NEAR(a.matrix("U")(a.eq(3, 2)), -4.0 * 64 / (3 * 2.0e4), 1e-6);
}

// A load in a direction its node has no equation for is told, with the
// direction and the value, and the node's other loads still go in: a
// moment at a truss joint, f without /z in the grid (its first value is
// Fx).  A zero there is nothing lost.
TEST(Setbc, ALoadInADirectionTheNodeLacksIsTold) {
  const std::string truss =
      "nodepoint 1 -3.0 0.0\nnodepoint 2 3.0 0.0\nnodepoint 3 0.0 4.0\nmaterial 1 2.0E8\ngeoproperty 1 0.001\n"
      "bar2 1 1 1 1 3\nbar2 2 1 1 2 3\ndbc 1 2 0.0 0.0\n";
  const std::string grid =
      "ndspace grid\nnodepoint 1 0.0 0.0 0.0\nnodepoint 2 4.0 0.0 0.0\nmaterial 1 2.0E8 0.3 0.0 0.0 8.0E7\n"
      "geoproperty 1 0.01 2.0E-4 1.0E-4 5.0E-5\nbeam2 1 1 1 1 2\ndbc/z 1 0.0\nrbc/x 1 0.0\nrbc/y 1 0.0\n";
  struct Case {
    std::string model, loads;
    const char* told;  // nullptr: no warning
    int node, dof;     // a load that still goes in
    float value;
  };
  const Case cases[] = {
      {truss, "f 3 0.0 -10.0\nm 3 5.0\n",
       "setbc: Nodepoint 3 has no rz DOF: its load Mz 5.0 is not applied (no element gives the node that direction)",
       3, 2, -10.0f},
      {grid, "f 2 -50.0\nm/x 2 3.0\n",
       "setbc: Nodepoint 2 has no dx DOF: its load Fx -50.0 is not applied (no element gives the node that "
       "direction); the grid's loads are f/z, m/x and m/y",
       2, 4, 3.0f},
      {truss, "f 3 0.0 -10.0\nm 3 0.0\n", nullptr, 3, 2, -10.0f},
      {grid, "f/z 2 -50.0\n", nullptr, 2, 3, -50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loads);
    Analysis a;
    ASSERT_EQ(a.run(c.model + c.loads + "setdof\nsetbc U F\n"), 0) << a.lastCodes();
    std::string words;
    std::istringstream in(a.t.printFile());
    for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w;
    if (c.told) {
      EXPECT_NE(words.find(std::string("WARNING: ") + c.told), std::string::npos) << words;
      EXPECT_EQ(a.s.ctl.warnings, 1);
    } else {
      EXPECT_EQ(words.find("WARNING"), std::string::npos) << words;
    }
    EXPECT_EQ(a.s.ctl.nErrors, 0);
    EXPECT_FLOAT_EQ(a.matrix("F")(a.eq(c.node, c.dof)), c.value);
  }
}

TEST(Setbc, UnloadableNodeIsReportedAndTheRestAssembled) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "nodepoint 7 9.0 9.0\nf 7 1.0 1.0\nf 3 0.0 -4.0\nsetdof\n"), 0);
  EXPECT_EQ(a.one("setbc F"), 0);  // 116 queued, the command goes on
  EXPECT_FLOAT_EQ(a.matrix("F")(a.eq(3, 2)), -4.0f);
  EXPECT_TRUE(a.s.fe.vectorsSet);
}

// A load at a constraint-set slave one unit above the end of a cantilever
// (L = 4, EA = 10000, EI = 1000): Fx = 10 acts on the master as Fx = 10 and
// Mz = -10, so dx = FL/EA = 0.004, rz = ML/EI = -0.04, dy = ML^2/2EI = -0.08,
// the slave moves 0.004 + 0.04 and the support holds Rx = -10, Mz = +10.
TEST(Setbc, SlaveLoadActsOnTheMasterThroughTheRigidOffset) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0. 0.\nnodepoint 2 4. 0.\nnodepoint 3 4. 1.\nmaterial 1 1000.\n"
                  "geoproperty 1 10. 1.\nbeam2 1 1 1 1 2\nmptc 2 3\ndbc 1 0. 0.\nrbc/z 1 0.\n"
                  "f 3 10. 0.\nsetdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"),
            0);
  const auto f = a.matrix("F"), u = a.matrix("U"), kba = a.matrix("Kba");
  EXPECT_FLOAT_EQ(f(a.eq(2, 1)), 10.0f);
  EXPECT_FLOAT_EQ(f(a.eq(2, 2)), 0.0f);
  EXPECT_FLOAT_EQ(f(a.eq(2, 6)), -10.0f);
  EXPECT_NEAR(u(a.eq(2, 1)), 0.004, 1e-6);
  EXPECT_NEAR(u(a.eq(2, 2)), -0.08, 1e-5);
  EXPECT_NEAR(u(a.eq(2, 6)), -0.04, 1e-6);
  EXPECT_NEAR(u(a.eq(2, 1)) - u(a.eq(2, 6)) * 1.0, 0.044, 1e-5);
  // Support reactions Kba * Ua and the balance of the whole frame.
  const int nf = a.s.fe.nfem();
  ASSERT_EQ(kba.cols, nf);
  auto reaction = [&](int dof) {
    const int r = a.eq(1, dof) - nf;
    double sum = 0;
    for (int j = 1; j <= nf; ++j) sum += kba(r, j) * u(j);
    return sum;
  };
  const double rx = reaction(1), ry = reaction(2), mz = reaction(6);
  EXPECT_NEAR(rx, -10.0, 1e-3);
  EXPECT_NEAR(ry, 0.0, 1e-3);
  EXPECT_NEAR(mz, 10.0, 1e-3);
  EXPECT_NEAR(rx + 10.0, 0.0, 1e-3);                        // sum of Fx
  EXPECT_NEAR(mz + (4.0 * 0.0 - 1.0 * 10.0), 0.0, 1e-3);  // moments about node 1
}

// The offset x force terms in space and in the grid, slave at offset
// (0, 1, 1) from the master in 3-D and (0, 1) in the grid.
TEST(Setbc, SlaveLoadOffsetsInSpaceAndGrid) {
  const std::string beam =
      "nodepoint 1 0. 0. 0.\nnodepoint 2 4. 0. 0.\nmaterial 1 E 200. G 80.\n"
      "geoproperty 1 a 10. iz 3. iy 3. jx 5.\nbeam2 1 1 1 1 2\n";
  {
    Analysis a;
    // F = (10, 0, 4): o x F = (1*4 - 0, 10 - 0, 0 - 10) = (4, 10, -10).
    EXPECT_EQ(a.run("ndspace 3\n" + beam + "nodepoint 3 4. 1. 1.\nmptc 2 3\ndbc 1 0. 0. 0.\nrbc 1 0. 0. 0.\n"
                    "f 3 10. 0. 4.\nsetdof\nsetbc F\n"),
              0);
    const auto f = a.matrix("F");
    const float expected[7] = {0, 10, 0, 4, 4, 10, -10};
    for (int d = 1; d <= 6; ++d) EXPECT_FLOAT_EQ(f(a.eq(2, d)), expected[d]) << d;
  }
  {
    Analysis a;
    // Fz = 5 at (4, 1): Mx = oy Fz = 5, My = -ox Fz = 0.
    EXPECT_EQ(a.run("ndspace grid\n" + beam + "nodepoint 3 4. 1. 0.\nnodepoint 4 5. 0. 0.\nmptc 2 3 4\n"
                    "dbc/z 1 0.\nrbc/x 1 0.\nrbc/y 1 0.\nf/z 3 5.\nf/z 4 -2.\nsetdof\nsetbc F\n"),
              0);
    const auto f = a.matrix("F");
    // Node 4 at offset (1, 0): Mx = 0, My = -1 * -2 = 2.
    EXPECT_FLOAT_EQ(f(a.eq(2, 3)), 3.0f);
    EXPECT_FLOAT_EQ(f(a.eq(2, 4)), 5.0f);
    EXPECT_FLOAT_EQ(f(a.eq(2, 5)), 2.0f);
  }
}

// The cantilever above with its end node 2 (the master) turned 45 degrees
// about z: its equations are in its nodal axes x' = (c, s), y' = (-s, c),
// c = s = 0.70710678.  The slave's Fx = 10 (global) reaches the master as
// Fx = 10, Mz = -10 in global axes and then as Fx' = 10c, Fy' = -10s,
// Mz = -10.  The motion is the unturned one, dx = 0.004, dy = -0.08,
// rz = -0.04, seen in the nodal axes as ux' = c(dx + dy) = -0.0537401,
// uy' = c(dy - dx) = -0.0593970; the support holds Rx = -10, Ry = 0,
// Mz = +10.  Carried without the turn, the 10 acted along x' instead.
TEST(Setbc, SlaveLoadAtATurnedMasterIsTurnedIntoTheMastersAxes) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0. 0.\nnodepoint 2 4. 0.\nnodepoint 3 4. 1.\nmaterial 1 1000.\n"
                  "geoproperty 1 10. 1.\nbeam2 1 1 1 1 2\nmptc 2 3\nrotatexyz/z 2 45.\ndbc 1 0. 0.\n"
                  "rbc/z 1 0.\nf 3 10. 0.\nsetdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"),
            0);
  const double c = std::sqrt(0.5);
  const auto f = a.matrix("F"), u = a.matrix("U"), kba = a.matrix("Kba");
  EXPECT_NEAR(f(a.eq(2, 1)), 10.0 * c, 1e-5);
  EXPECT_NEAR(f(a.eq(2, 2)), -10.0 * c, 1e-5);
  EXPECT_NEAR(f(a.eq(2, 6)), -10.0, 1e-5);
  EXPECT_NEAR(u(a.eq(2, 1)), -0.0537401, 2e-6);
  EXPECT_NEAR(u(a.eq(2, 2)), -0.0593970, 2e-6);
  EXPECT_NEAR(u(a.eq(2, 6)), -0.04, 1e-6);
  // Back in global axes the master moves 0.004, -0.08 and the slave,
  // one unit above it, 0.004 + 0.04 along x.
  const double dx = c * (u(a.eq(2, 1)) - u(a.eq(2, 2))), dy = c * (u(a.eq(2, 1)) + u(a.eq(2, 2)));
  EXPECT_NEAR(dx, 0.004, 1e-6);
  EXPECT_NEAR(dy, -0.08, 1e-5);
  EXPECT_NEAR(dx - u(a.eq(2, 6)) * 1.0, 0.044, 1e-5);
  const int nf = a.s.fe.nfem();
  ASSERT_EQ(kba.cols, nf);
  auto reaction = [&](int dof) {
    const int r = a.eq(1, dof) - nf;
    double sum = 0;
    for (int j = 1; j <= nf; ++j) sum += kba(r, j) * u(j);
    return sum;
  };
  const double rx = reaction(1), ry = reaction(2), mz = reaction(6);
  EXPECT_NEAR(rx, -10.0, 1e-3);
  EXPECT_NEAR(ry, 0.0, 1e-3);
  EXPECT_NEAR(mz, 10.0, 1e-3);
  EXPECT_NEAR(rx + 10.0, 0.0, 1e-3);                        // sum of Fx
  EXPECT_NEAR(ry + 0.0, 0.0, 1e-3);                         // sum of Fy
  EXPECT_NEAR(mz + (4.0 * 0.0 - 1.0 * 10.0), 0.0, 1e-3);  // moments about node 1
}

// In space the moments are turned too, and a load given at the turned
// master itself stays in its nodal axes.  Slave at offset (0, 1, 1), F =
// (10, 0, 4): in global axes the master takes F = (10, 0, 4), M = o x F =
// (4, 10, -10); in axes turned 45 degrees about z, F' = (10c, -10c, 4),
// M' = (14c, 6c, -10); the master's own f 2 0 3 0 adds 3 to Fy'.
TEST(Setbc, SlaveLoadAtATurnedMasterInSpace) {
  Analysis a;
  EXPECT_EQ(a.run("ndspace 3\nnodepoint 1 0. 0. 0.\nnodepoint 2 4. 0. 0.\nmaterial 1 E 200. G 80.\n"
                  "geoproperty 1 a 10. iz 3. iy 3. jx 5.\nbeam2 1 1 1 1 2\nnodepoint 3 4. 1. 1.\n"
                  "mptc 2 3\nrotatexyz/z 2 45.\ndbc 1 0. 0. 0.\nrbc 1 0. 0. 0.\nf 3 10. 0. 4.\n"
                  "f 2 0. 3. 0.\nsetdof\nsetbc F\n"),
            0);
  const double c = std::sqrt(0.5);
  const auto f = a.matrix("F");
  const double expected[7] = {0, 10 * c, -10 * c + 3, 4, 14 * c, 6 * c, -10};
  for (int d = 1; d <= 6; ++d) EXPECT_NEAR(f(a.eq(2, d)), expected[d], 1e-5) << d;
}

// A vertical member (element 2, node 3 at (4, 1) to node 4 at (4, 3)) on a
// slave of the cantilever's end node 2, carrying w = 3 across its length 2
// as the fixed-end pattern -wL/2 and -/+wL^2/12.  The nodal loads are
// Fx = -3 and Mz = +1 at node 3 and Fx = -3, Mz = -1 at node 4; node 3's
// reach the master as Fx = -3, Mz = 1 + 3 = 4.  The cantilever's end then
// carries P = -6 and M = 2 wL = 12 in all: dx = PL/EA = -0.0024,
// rz = ML/EI = 0.048, dy = ML^2/2EI = 0.096, and the support holds Rx = 6,
// Mz = -12.  Without the offset moment the master lost 3 of the 12.
TEST(EndLoads, EndLoadAtASlaveActsOnTheMasterThroughTheRigidOffset) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0. 0.\nnodepoint 2 4. 0.\nnodepoint 3 4. 1.\nnodepoint 4 4. 3.\n"
                  "material 1 1000.\ngeoproperty 1 10. 1.\nbeam2 1 1 1 1 2\nbeam2 2 1 1 3 4\nmptc 2 3\n"
                  "dbc 1 0. 0.\nrbc/z 1 0.\nef 2 3 0. -3.\nem 2 3 -1.\nef 2 4 0. -3.\nem 2 4 1.\n"
                  "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"),
            0);
  const auto f = a.matrix("F"), u = a.matrix("U"), kba = a.matrix("Kba");
  EXPECT_NEAR(f(a.eq(2, 1)), -3.0, 1e-5);
  EXPECT_NEAR(f(a.eq(2, 2)), 0.0, 1e-5);
  EXPECT_NEAR(f(a.eq(2, 6)), 4.0, 1e-5);
  EXPECT_NEAR(f(a.eq(4, 1)), -3.0, 1e-5);
  EXPECT_NEAR(f(a.eq(4, 6)), -1.0, 1e-5);
  EXPECT_NEAR(u(a.eq(2, 1)), -0.0024, 1e-6);
  EXPECT_NEAR(u(a.eq(2, 2)), 0.096, 1e-5);
  EXPECT_NEAR(u(a.eq(2, 6)), 0.048, 1e-6);
  const int nf = a.s.fe.nfem();
  ASSERT_EQ(kba.cols, nf);
  auto reaction = [&](int dof) {
    const int r = a.eq(1, dof) - nf;
    double sum = 0;
    for (int j = 1; j <= nf; ++j) sum += kba(r, j) * u(j);
    return sum;
  };
  const double rx = reaction(1), ry = reaction(2), mz = reaction(6);
  EXPECT_NEAR(rx, 6.0, 1e-3);
  EXPECT_NEAR(ry, 0.0, 1e-3);
  EXPECT_NEAR(mz, -12.0, 1e-3);
  // Balance against the applied loads where they act: Fx -3 at (4, 1) and
  // (4, 3), end moments +1 and -1.
  EXPECT_NEAR(rx + (-3.0 - 3.0), 0.0, 1e-3);
  EXPECT_NEAR(ry, 0.0, 1e-3);
  const double applied = (-1.0 * -3.0 + 1.0) + (-3.0 * -3.0 - 1.0);
  EXPECT_NEAR(mz + applied, 0.0, 1e-3);  // moments about node 1
}

TEST(EndLoads, EntryForms) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "ef 1 2 0.0 -10.0\nem 1 2 3.0\nef/x 1 2 7.0\nef 1 1 0.0 4.0\n"), 0);
  FeModel m = a.model();
  ASSERT_EQ(a.s.fe.elemLoadCount(), 1);
  const int k = elementLoadEntry(a.s, 1);
  ASSERT_EQ(k, 1);
  EXPECT_FLOAT_EQ(m.elemLoadValue(7, k), 7.0f);    // block 2: Fx replaced
  EXPECT_FLOAT_EQ(m.elemLoadValue(8, k), -10.0f);  // Fy
  EXPECT_FLOAT_EQ(m.elemLoadValue(12, k), 3.0f);   // Mz
  EXPECT_FLOAT_EQ(m.elemLoadValue(2, k), 4.0f);    // block 1: Fy
  // A node that is not the element's, an element that does not exist, a
  // bad letter: refused, nothing added.
  EXPECT_EQ(a.one("ef 1 3 0.0 1.0"), 1);
  EXPECT_EQ(a.one("ef 9 1 0.0 1.0"), 1);
  EXPECT_EQ(a.one("ef/q 1 1 1.0"), 1);
  EXPECT_EQ(a.s.fe.elemLoadCount(), 1);
  EXPECT_EQ(a.s.fe.elemCount(), 2);
  // In 1-D, em stores nothing and succeeds.
  Analysis b;
  EXPECT_EQ(b.run("ndspace 1\nnodepoint 1 0.0\nnodepoint 2 1.0\nmaterial 1 1.0\ngeoproperty 1 1.0\n"
                  "bar2 1 1 1 1 2\nem 1 2 5.0\n"),
            0);
  FeModel mb = b.model();
  for (int j = 1; j <= 18; ++j) EXPECT_EQ(mb.elemLoadValue(j, 1), 0.0f);
}

TEST(EndLoads, EquivalentNodalLoadsInGlobalAxes) {
  // Horizontal element: an end force of -10 in local y raises F(dy) by 10.
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "ef 2 3 0.0 -10.0\nsetdof\nsetbc F\n"), 0);
  EXPECT_FLOAT_EQ(a.matrix("F")(a.eq(3, 2)), 10.0f);
  // A vertical element (local x = global y): local Fy acts along -global x.
  Analysis b;
  EXPECT_EQ(b.run("nodepoint 1 0.0 0.0\nnodepoint 2 0.0 3.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "beam2 1 1 1 1 2\n" + kFixed + "ef 1 2 2.0 5.0\nem 1 2 1.5\nsetdof\nsetbc F\n"),
            0);
  const auto f = b.matrix("F");
  EXPECT_NEAR(f(b.eq(2, 1)), 5.0f, 1e-5);
  EXPECT_NEAR(f(b.eq(2, 2)), -2.0f, 1e-5);
  EXPECT_NEAR(f(b.eq(2, 6)), -1.5f, 1e-5);
}

TEST(Femsolve, ChecksAreReportedTogether) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "define K (9,9) 1.0\ndefine F (9,1) 1.0\n"), 0);
  EXPECT_EQ(a.one("femsolve K U F"), 1);
  const std::string prt = a.t.printFile();
  // Not numbered, vectors not set, the model counts, K not assembled, F not
  // a load vector: all five codes in one menu.
  for (const char* code : {"141", "142", "143", "144", "145"}) EXPECT_NE(a.lastCodes().find(code), std::string::npos) << code;
  EXPECT_FALSE(a.matrix("U").exists);
}

TEST(Femsolve, OnlyTheFreeBlockIsSolved) {
  // The full stiffness (mfem rows) has no supports in it: solving it gave
  // numbers that looked like results.  Any order but nfem is refused, with
  // every method letter, and U is left as setbc made it.
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "f 3 0.0 -1.0\nsetdof\nfemassembly/P K\nfemassembly/AB Kab\n"
                  "setbc U F\n"),
            0);
  ASSERT_EQ(a.matrix("K").rows, 9);
  const auto before = a.matrix("U");
  for (const char* line : {"femsolve K U F", "femsolve/m K U F", "femsolve/h K U F", "femsolve Kab U F",
                           "femsolve Kbb U F"}) {
    EXPECT_EQ(a.one(line), 1) << line;
    EXPECT_NE(a.lastCodes().find(std::to_string(err::kSolveOrder)), std::string::npos) << line;
    EXPECT_EQ(a.matrix("U").v, before.v) << line;
  }
  EXPECT_FALSE(a.matrix("V").exists);
  EXPECT_EQ(a.one("femsolve K V F"), 1);
  EXPECT_FALSE(a.matrix("V").exists);
  // Reported together with the other checks.
  EXPECT_EQ(a.one("femsolve K U U"), 1);
  EXPECT_NE(a.lastCodes().find("145"), std::string::npos);
  EXPECT_NE(a.lastCodes().find(std::to_string(err::kSolveOrder)), std::string::npos);
  // The free block solves: the cantilever's tip deflection PL^3/3EI.
  EXPECT_EQ(a.one("femsolve Kaa U F"), 0);
  EXPECT_NEAR(a.matrix("U")(a.eq(3, 2)), -1.0 * 64 / (3 * 2.0e4), 1e-7);
}

TEST(Femsolve, ReusingTheFactorisationOfAChangedKaaIsReported) {
  // Kaa doubled after its factorisation was stored: femsolve still solves
  // with the stored one (the tip deflection stays), and says so on one
  // line naming Kaa; once delete/s drops it, the doubled Kaa halves it.
  Analysis a;
  ASSERT_EQ(a.run(twoBeams() + kFixed + "f 3 0.0 -1.0\nsetdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"), 0);
  const double tip = -1.0 * 64 / (3 * 2.0e4);
  const std::string line = " WARNING: Kaa changed: old factorisation used (delete/s Kaa drops it)\n";
  EXPECT_FALSE(a.printed(line));
  ASSERT_EQ(a.run("scale Kaa 2.0\nfemsolve Kaa U F\n"), 0);
  EXPECT_TRUE(a.printed(line));
  EXPECT_EQ(a.s.ctl.warnings, 1);
  EXPECT_NEAR(a.matrix("U")(a.eq(3, 2)), tip, 1e-7);
  ASSERT_EQ(a.run("delete/s Kaa\nfemsolve Kaa U F\n"), 0);
  EXPECT_EQ(a.s.ctl.warnings, 1);
  EXPECT_NEAR(a.matrix("U")(a.eq(3, 2)), tip / 2, 1e-7);
}

TEST(Femsolve, KeepsPrescribedValuesAndMakesU) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "f 3 0.0 -1.0\nsetdof\nfemassembly K\nfemassembly/AA Ka\nsetbc F\n"
                  "femsolve Ka V F\n"),
            0);
  const auto v = a.matrix("V");
  ASSERT_EQ(v.rows, 9);  // made with mfem rows
  EXPECT_NEAR(v(a.eq(3, 2)), -1.0 * 64 / (3 * 2.0e4), 1e-7);
  // A settlement: the constrained rows of U hold the prescribed values
  // whatever the solver computed there.
  Analysis b;
  EXPECT_EQ(b.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 3 -0.02\nsetdof\nfemassembly/P K\n"
                  "setbc Kab U F\nfemsolve Kaa U F\n"),
            0);
  const auto u = b.matrix("U");
  ASSERT_EQ(u.rows, 7 + 2);
  EXPECT_FLOAT_EQ(u(b.eq(3, 2)), -0.02f);
  EXPECT_FLOAT_EQ(u(b.eq(1, 1)), 0.0f);
  EXPECT_NEAR(u(b.eq(2, 2)), -0.02 * 0.3125, 1e-6);  // propped cantilever: 5/16 at midspan
}

TEST(Femsolve, EveryMethodLetterGivesTheSameSolution) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + kFixed + "f 3 0.5 -1.0\nsetdof\nfemassembly/AA K\nfemassembly/AA Kc\n"
                  "factor Kc Kc\nsetbc U F\nfemsolve K U1 F\nfemsolve/m K U2 F\nfemsolve/h K U3 F\n"
                  "femsolve/C Kc U4 F\n"),
            0);
  const auto u1 = a.matrix("U1");
  for (const char* name : {"U2", "U3", "U4"}) {
    const auto u = a.matrix(name);
    ASSERT_TRUE(u.exists) << name;
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(u(i), u1(i), 1e-5 * (1 + std::fabs(u1(i)))) << name << " " << i;
  }
}

TEST(Femsolve, NamesTheEquationOfAMissingSupport) {
  // Two collinear bars: the middle node has no stiffness across the line.
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 4.0 0.0\nmaterial 1 2.0E8\n"
                  "geoproperty 1 0.01\nbar2 1 1 1 1 2\nbar2 2 1 1 2 3\ndbc 1 3 0.0 0.0\nf 2 1.0 0.0\n"
                  "setdof\nfemassembly/AA K\nsetbc U F\n"),
            0);
  EXPECT_EQ(a.one("femsolve K U F"), 1);
  EXPECT_TRUE(a.printed(" Equation   2 has no stiffness: Nodepoint    2 dir dy - is a support missing?"));
  // A portal frame without horizontal support anywhere: a mechanism whose
  // pivot comes out zero in single precision.
  Analysis b;
  EXPECT_EQ(b.run("nodepoint 1 0.0 0.0\nnodepoint 2 0.0 3.0\nnodepoint 3 4.0 3.0\nnodepoint 4 4.0 0.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "beam2 1 1 1 1 2\nbeam2 2 1 1 2 3\nbeam2 3 1 1 3 4\n"
                  "dbc/y 1 0.0\ndbc/y 4 0.0\nf 2 1.0 0.0\nsetdof\nfemassembly/AA K\nsetbc U F\nfemsolve K U F\n"),
            0);
  EXPECT_TRUE(b.printed("is a support missing?\n"));
  // A supported frame says nothing.
  Analysis c;
  EXPECT_EQ(c.run(twoBeams() + kFixed + "f 3 0.0 -1.0\nsetdof\nfemassembly/AA K\nsetbc U F\nfemsolve K U F\n"), 0);
  EXPECT_FALSE(c.printed("support missing"));
}

// The least-squares method gives a singular block an answer too, the
// shortest one, which need not balance the loads: it says so, with the
// rank, where a regular block says nothing.
TEST(Femsolve, LeastSquaresOnASingularStiffnessSaysSo) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 4.0 0.0\nmaterial 1 2.0E8\n"
                  "geoproperty 1 0.01\nbar2 1 1 1 1 2\nbar2 2 1 1 2 3\ndbc 1 3 0.0 0.0\nf 2 1.0 1.0\n"
                  "setdof\nfemassembly/AA K\nsetbc U F\n"),
            0);
  EXPECT_EQ(a.one("femsolve/h K U F"), 0);
  EXPECT_TRUE(a.printed(" WARNING: The stiffness is singular (rank 1 of 2):\n"
                        "          U is the shortest least-squares solution and need not balance the\n"))
      << a.t.printFile();
  EXPECT_EQ(a.s.ctl.warnings, 1);
  Analysis b;
  EXPECT_EQ(b.run(twoBeams() + kFixed + "f 3 0.0 -1.0\nsetdof\nfemassembly/AA K\nsetbc U F\nfemsolve/h K U F\n"), 0);
  EXPECT_FALSE(b.printed("singular"));
  EXPECT_EQ(b.s.ctl.warnings, 0);
}

}  // namespace
}  // namespace velor
