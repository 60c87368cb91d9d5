// printdispl, reactions and memberforc, and the table mode behind them.
#include "fem/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/errors.h"
#include "fem/analysis_test_util.h"

namespace velor {
namespace {

using analysistest::Analysis;
using analysistest::twoBeams;

const std::string kCantilever = twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\nsetdof\n"
                                             "femassembly/P K\nsetbc U F\nfemsolve Kaa U F\n";

// The print-file text after the marker line.
std::string after(const std::string& prt, const std::string& marker) {
  const auto at = prt.rfind(marker);
  return at == std::string::npos ? "" : prt.substr(at + marker.size());
}

TEST(PrintDispl, FreeRowsOrAllRowsGiveTheSameTable) {
  Analysis b;
  EXPECT_EQ(b.run(kCantilever + "define Uf (6,1)\ncopysm Uf U\nprintdispl U\nprintdispl Uf\n"), 0);
  const std::string prt = b.t.printFile();
  const std::string full = after(prt.substr(0, prt.rfind(" printdispl Uf")), " printdispl U\n");
  const std::string free = after(prt, " printdispl Uf\n");
  EXPECT_FALSE(full.empty());
  EXPECT_EQ(full, free.substr(0, full.size()));
  EXPECT_NE(full.find(" Node  Displacement           .           .           .           .           .\n"),
            std::string::npos);
  EXPECT_NE(full.find("   3      0.0000000 -0.01066666                                     -0.00400000\n"),
            std::string::npos) << full;
}

TEST(PrintDispl, RefusesWhatItCannotReport) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "define D (3,1)\n"), 0);
  EXPECT_EQ(a.one("printdispl D"), 1);  // not numbered
  EXPECT_EQ(a.run("setdof\n"), 0);
  EXPECT_EQ(a.one("printdispl D"), 1);  // 3 rows < nfem = 9
  EXPECT_EQ(a.one("printdispl Nothing"), 1);
}

TEST(PrintDispl, RotatedAndTiedNodesAreLabelled) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 2.0 0.0\nnodepoint 4 4.0 0.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "beam2 1 1 1 1 2\nbeam2 2 1 1 3 4\nsptc 2 3 x y\nrotatexyz 4 0.0 0.0 30.0\n"
                  "dbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 4 0.0\nf 2 0.0 -1.0\n"
                  "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\nprintdispl U\n"),
            0);
  const std::string table = after(a.t.printFile(), " printdispl U\n");
  EXPECT_NE(table.find("\n   3  2 "), std::string::npos) << table;  // tied to node index 2
  EXPECT_NE(table.find("\n   4 rot"), std::string::npos) << table;
}

// The row of a node (its number in columns 2-4) in a displacement table.
std::string rowOf(const std::string& table, const std::string& number) {
  const auto at = table.find("\n" + number);
  return at == std::string::npos ? "" : table.substr(at + 1, table.find('\n', at + 1) - at - 1);
}

TEST(PrintDispl, MarkerNeverRunsIntoTheFirstValue) {
  // The marker of a tied node (sptc) or a slave (mptc) stands in columns
  // 5-7 with column 8 blank, and the value read from columns 9-19 is the
  // node's own value.
  struct Case {
    const char* what;
    std::string model;
    const char* node;
    const char* label;  // columns 5-8
    const char* governing;
  } cases[] = {
      {"tie",
       "nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 2.0 0.0\nnodepoint 4 4.0 0.0\n"
       "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\nbeam2 1 1 1 1 2\nbeam2 2 1 1 3 4\nsptc 2 3 x y\n"
       "dbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 4 0.0\nf 2 0.0 -1.0\nf 4 1.0\n",
       "   3", "  2 ", "   2"},
      // The label is the followed node's number, not its place in the
      // table (node 7 is the second defined).
      {"tie, numbers other than places",
       "nodepoint 5 0.0 0.0\nnodepoint 7 2.0 0.0\nnodepoint 9 2.0 0.0\nnodepoint 11 4.0 0.0\n"
       "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\nbeam2 1 1 1 5 7\nbeam2 2 1 1 9 11\nsptc 7 9 x y\n"
       "dbc 5 0.0 0.0\nrbc/z 5 0.0\ndbc/y 11 0.0\nf 7 0.0 -1.0\nf 11 1.0\n",
       "   9", "  7 ", "   7"},
      {"slave", twoBeams() + "nodepoint 4 4.0 1.0\nmptc 3 4\ndbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 2.0 0.0\n", "   4",
       "  3 ", "   3"},
  };
  for (const Case& c : cases) {
    Analysis a;
    EXPECT_EQ(a.run(c.model + "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\nprintdispl U\n"), 0)
        << c.what;
    const std::string table = after(a.t.printFile(), " printdispl U\n");
    const std::string row = rowOf(table, c.node), governing = rowOf(table, c.governing);
    ASSERT_GE(row.size(), 19u) << c.what << "\n" << table;
    EXPECT_EQ(row.substr(4, 4), c.label) << c.what << "\n" << table;
    // dx is the governing node's (the axial load turns no node, so the
    // slave's offset adds nothing).
    EXPECT_EQ(row.substr(8, 11), governing.substr(8, 11)) << c.what << "\n" << table;
  }
}

// Turning a master's axes must not change the physics.  A cantilever
// (E = 1000, A = 10, I = 1, L = 4) ends at slave 3 (4, 0) of master 2
// (4, -1), loaded there with F = (10, -5), M = 2; once plain, once with
// the master turned 45 degrees about z.  The slave moves dx = PL/EA =
// 0.004, dy = PL^3/3EI + ML^2/2EI = -0.0906667, rz = PL^2/2EI + ML/EI =
// -0.032 in both; the master in global axes dx = 0.004 + rz * 1 = -0.028;
// the support holds Rx = -10, Ry = 5, Mz = 18.  The slave's row of the
// displacement table is the same in both print files.
TEST(PrintDispl, SlaveOfATurnedMasterMovesAsWithGlobalAxes) {
  const std::string model = "nodepoint 1 0. 0.\nnodepoint 2 4. -1.\nnodepoint 3 4. 0.\nmaterial 1 1000.\n"
                            "geoproperty 1 10. 1.\nbeam2 1 1 1 1 3\nmptc 2 3\n";
  const std::string rest = "dbc 1 0. 0.\nrbc/z 1 0.\nf 3 10. -5.\nm 3 2.\nsetdof\nfemassembly/P K\n"
                           "setbc U F\nfemsolve Kaa U F\nprintdispl U\n";
  struct Result {
    NodalDisplacements u;
    double master[4] = {0, 0, 0, 0};  // global dx, dy, rz of the master from U
    double reaction[4] = {0, 0, 0, 0};
    std::string slaveRow;
  };
  auto solve = [&](bool turned, Result& r) {
    Analysis a;
    ASSERT_EQ(a.run(model + (turned ? "rotatexyz/z 2 45.\n" : "") + rest), 0);
    const auto u = a.matrix("U"), kba = a.matrix("Kba");
    ASSERT_EQ(gatherDisplacements(a.s, u.v.data(), u.rows, r.u), 0);
    const double c = turned ? std::sqrt(0.5) : 1.0, sn = turned ? std::sqrt(0.5) : 0.0;
    const double u1 = u(a.eq(2, 1)), u2 = u(a.eq(2, 2));
    r.master[1] = c * u1 - sn * u2;
    r.master[2] = sn * u1 + c * u2;
    r.master[3] = u(a.eq(2, 6));
    const int nf = a.s.fe.nfem();
    ASSERT_EQ(kba.cols, nf);
    for (int d : {1, 2, 6}) {
      const int row = a.eq(1, d) - nf;
      double sum = 0;
      for (int j = 1; j <= nf; ++j) sum += kba(row, j) * u(j);
      r.reaction[d == 6 ? 3 : d] = sum;
    }
    r.slaveRow = rowOf(after(a.t.printFile(), " printdispl U\n"), "   3");
  };
  Result plain, turned;
  solve(false, plain);
  solve(true, turned);
  const int slave = 3, support = 1;
  const double expected[7] = {0, 0.004, -0.0906667, 0, 0, 0, -0.032};
  for (int d : {1, 2, 6}) {
    SCOPED_TRACE(d);
    EXPECT_NEAR(plain.u.value[slave][d], expected[d], 2e-6);
    EXPECT_NEAR(turned.u.value[slave][d], expected[d], 2e-6);
    EXPECT_NEAR(turned.u.value[support][d], 0.0, 1e-9);
  }
  const double master[4] = {0, -0.028, -0.0906667, -0.032};
  for (int d = 1; d <= 3; ++d) {
    EXPECT_NEAR(plain.master[d], master[d], 2e-6) << d;
    EXPECT_NEAR(turned.master[d], master[d], 2e-6) << d;
  }
  const double reaction[4] = {0, -10.0, 5.0, 18.0};
  for (int d = 1; d <= 3; ++d) {
    EXPECT_NEAR(plain.reaction[d], reaction[d], 1e-3) << d;
    EXPECT_NEAR(turned.reaction[d], reaction[d], 1e-3) << d;
  }
  // The same row: label and columns alike, the values within single
  // precision (the turned solve rounds differently).
  ASSERT_GT(plain.slaveRow.size(), 8u);
  ASSERT_EQ(turned.slaveRow.size(), plain.slaveRow.size()) << turned.slaveRow;
  EXPECT_EQ(turned.slaveRow.substr(0, 8), plain.slaveRow.substr(0, 8));
  std::istringstream pv(plain.slaveRow.substr(8)), tv(turned.slaveRow.substr(8));
  double p = 0, t = 0;
  int values = 0;
  while (pv >> p) {
    ASSERT_TRUE(static_cast<bool>(tv >> t)) << turned.slaveRow;
    EXPECT_NEAR(t, p, 1e-5 * (1 + std::fabs(p))) << plain.slaveRow << " | " << turned.slaveRow;
    ++values;
  }
  EXPECT_EQ(values, 3);
}

TEST(Reactions, ShapesAndChecks) {
  Analysis a;
  EXPECT_EQ(a.run(kCantilever + "reactions K U R1\nreactions Kba U R2\nreactions Kbb U R3\n"), 1);
  // Full K and Kba give the same stored reactions; Kbb (3 x 3) is refused.
  const auto r1 = a.matrix("R1"), r2 = a.matrix("R2");
  ASSERT_EQ(r1.rows, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(r1(i), r2(i), 1e-3);
  EXPECT_NEAR(r1(2), 10.0, 1e-3);
  EXPECT_NEAR(r1(3), 40.0, 1e-3);
  EXPECT_FALSE(a.matrix("R3").exists);
  EXPECT_EQ(a.attr("R1"), a.attr("K") | a.attr("U"));
  // nfem columns with a non-zero prescribed displacement: 103.
  Analysis b;
  EXPECT_EQ(b.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 3 0.01\nsetdof\nfemassembly/P K\n"
                  "setbc Kab U F\nfemsolve Kaa U F\n"),
            0);
  EXPECT_EQ(b.one("reactions Kba U R"), 1);
  EXPECT_EQ(b.one("reactions K U R"), 0);
}

TEST(Reactions, NoSupportsPrintsOnlyTheHeader) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "setdof\nfemassembly K\ndefine D (9,1)\nreactions K D R\n"), 0);
  const std::string text = after(a.t.printFile(), " reactions K D R\n");
  EXPECT_EQ(text.substr(0, text.find(" End-of-File")),
            "\n Node  Reactions           .           .           .           .           .\n");
  EXPECT_FALSE(a.matrix("R").exists);
}

TEST(MemberForces, AxialBarAndTwoLoadCases) {
  // A bar pulled apart by 1 mm: end forces -EA d / L and +EA d / L, for
  // each of two load cases (the second twice the first).
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01\n"
                  "bar2 1 1 1 1 2\ndbc 1 0.0 0.0\ndbc/y 2 0.0\nsetdof\n"
                  "define D (1,2)\n"),
            0);
  EXPECT_EQ(a.run("read D\n 1 1 0.001 0.002\nmemberforc D\n"), 0);
  const std::string text = after(a.t.printFile(), " memberforc D\n");
  EXPECT_NE(text.find("   1 -1000.000"), std::string::npos) << text;
  EXPECT_NE(text.find("   2  1000.000"), std::string::npos) << text;
  EXPECT_NE(text.find("   1 -2000.000"), std::string::npos) << text;
  // Table mode: the same numbers for the plot view.
  NodalDisplacements g;
  const float d[1] = {0.001f};
  ASSERT_EQ(gatherDisplacements(a.s, d, 1, g), 0);
  MemberForces f;
  computeMemberForces(a.s, g, f);
  EXPECT_TRUE(f.computed[1]);
  EXPECT_NEAR(f.end[1][1][1], -1000.0f, 1e-2);
  EXPECT_NEAR(f.end[1][2][1], 1000.0f, 1e-2);
}

TEST(MemberForces, SpringsAndSlaves) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "nodepoint 4 4.0 1.0\nmptc 3 4\npspring 4 y 100.0\n"
                  "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\nsetdof\nfemassembly/P K\nsetbc U F\n"
                  "femsolve Kaa U F\nmemberforc U\n"),
            0);
  // The slave 4 follows its master 3 at an offset of 1 up: dx4 = dx3 - rz3.
  NodalDisplacements g;
  const auto u = a.matrix("U");
  ASSERT_EQ(gatherDisplacements(a.s, u.v.data(), u.rows, g), 0);
  const int n3 = a.node(3), n4 = a.node(4);
  EXPECT_EQ(g.marker[n4], n3);
  EXPECT_NEAR(g.value[n4][1], g.value[n3][1] - g.value[n3][6] * 1.0f, 1e-7);
  EXPECT_NEAR(g.value[n4][2], g.value[n3][2], 1e-7);
  // The spring to ground carries 100 x dy of node 4.
  const std::string text = after(a.t.printFile(), " memberforc U\n");
  EXPECT_NE(text.find("Spring"), std::string::npos);
  MemberForces f;
  computeMemberForces(a.s, g, f);
  EXPECT_NEAR(f.spring[1][2], 100.0f * g.value[n4][2], 1e-4);
}

}  // namespace
}  // namespace velor
