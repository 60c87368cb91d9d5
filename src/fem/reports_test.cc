// printdispl, reactions and memberforc, and the table mode behind them.
#include "fem/reports.h"

#include <gtest/gtest.h>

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
