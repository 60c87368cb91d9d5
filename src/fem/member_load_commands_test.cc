// mload, diagram and balance on small models solved end to end through the
// real main loop, against closed forms.
#include "fem/member_load_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include <cmath>
#include <filesystem>
#include <string>

#include "fem/analysis_test_util.h"
#include "fem/end_loads.h"
#include "fem/fe_model.h"
#include "fem/reports.h"

namespace velor {
namespace {

using analysistest::Analysis;

const char* const kSolve =
    "setdof\n"
    "femassembly/P K\n"
    "setbc U F\n"
    "femsolve Kaa U F\n";

// A solved model: the displacements gathered, the member forces and the
// diagram of each element (eight parts).
struct Solved {
  Analysis a;
  int menus = 0;
  NodalDisplacements g;
  MemberForces f;
  explicit Solved(const std::string& text) {
    menus = a.run(text + kSolve);
    const analysistest::Values u = a.matrix("U");
    EXPECT_TRUE(u.exists);
    a.model();
    EXPECT_EQ(gatherDisplacements(a.s, u.v.data(), u.rows, g), 0);
    computeMemberForces(a.s, g, f);
  }
  MemberDiagram diagram(int e, int n = 8) {
    MemberDiagram d;
    EXPECT_TRUE(memberDiagram(a.s, f, e, n, d)) << "element " << e;
    return d;
  }
  float disp(int node, int dof) { return g.value[a.node(node)][dof]; }
};

// Plane beam 1 -> 2 along x, L = 6, EI = 2.0E4, simply supported.
std::string simpleSpan(const std::string& load) {
  return "nodepoint 1 0.0 0.0\n"
         "nodepoint 2 6.0 0.0\n"
         "material 1 2.0E8\n"
         "geoproperty 1 0.01 1.0E-4\n"
         "beam2 1 1 1 1 2\n"
         "dbc 1 0.0 0.0\n"
         "dbc/y 2 0.0\n" +
         load + "\n";
}

TEST(Mload, SimplySupportedUniformLinearAndPointLoads) {
  const double L = 6.0, EI = 2.0e4;
  struct Case {
    const char* load;
    double r1, r2;    // support reactions (end forces dy)
    double mMax, at;  // the largest moment and where
    double theta1;    // rotation at node 1
  } cases[] = {
      {"mload 1 0.0 -4.0", 12.0, 12.0, 4.0 * L * L / 8, L / 2, -4.0 * L * L * L / (24 * EI)},
      {"mload/l 1 0.0 0.0 0.0 -6.0", 6.0, 12.0, 6.0 * L * L / (9 * std::sqrt(3.0)), L / std::sqrt(3.0),
       -7.0 * 6.0 * L * L * L / (360 * EI)},
      {"mload/p 1 2.0 0.0 -9.0", 6.0, 3.0, 9.0 * 2 * 4 / L, 2.0, -9.0 * 2 * 4 * (L + 4) / (6 * L * EI)},
      // The same loads by their labels.
      {"mload 1 y -4.0", 12.0, 12.0, 4.0 * L * L / 8, L / 2, -4.0 * L * L * L / (24 * EI)},
      {"mload/p 1 y -9.0 a 2.0", 6.0, 3.0, 9.0 * 2 * 4 / L, 2.0, -9.0 * 2 * 4 * (L + 4) / (6 * L * EI)},
  };
  for (const Case& c : cases) {
    Solved r(simpleSpan(c.load));
    ASSERT_EQ(r.menus, 0) << c.load << "\n" << r.a.t.printFile();
    EXPECT_NEAR(r.f.end[1][1][2], c.r1, 1e-3) << c.load;
    EXPECT_NEAR(r.f.end[1][2][2], c.r2, 1e-3) << c.load;
    EXPECT_NEAR(r.disp(1, 6), c.theta1, 1e-6) << c.load;
    const MemberDiagram d = r.diagram(1);
    EXPECT_NEAR(d.extreme[6].max, c.mMax, 1e-3) << c.load;
    EXPECT_NEAR(d.extreme[6].atMax, c.at, 1e-4) << c.load;
    // M at the stations from statics: reactions and the load before x.
    ASSERT_EQ(d.x.size(), 9u);
    EXPECT_NEAR(d.values[0][6], 0.0, 1e-3) << c.load;
    EXPECT_NEAR(d.values[8][6], 0.0, 1e-3) << c.load;
    EXPECT_NEAR(d.values[0][2], -c.r1, 1e-3) << c.load;
    EXPECT_NEAR(d.values[8][2], c.r2, 1e-3) << c.load;
  }
  // Uniform: the parabola at every station.
  Solved u(simpleSpan("mload 1 0.0 -4.0"));
  const MemberDiagram d = u.diagram(1);
  for (size_t i = 0; i < d.x.size(); ++i)
    EXPECT_NEAR(d.values[i][6], 4.0 * d.x[i] * (L - d.x[i]) / 2, 1e-3) << d.x[i];
}

// Fixed at both ends, two elements: the end moments wL^2/12, the midspan
// deflection wL^4/384EI; propped: 5wL/8, 3wL/8 and wL^2/8.
TEST(Mload, FixedFixedAndProppedBeams) {
  const double w = 10.0, L = 4.0, EI = 2.0e4;
  Solved ff(analysistest::twoBeams() +
            "dbc 1 3 0.0 0.0\n"
            "rbc/z 1 3 0.0\n"
            "mload 1 0.0 -10.0\n"
            "mload 2 0.0 -10.0\n");
  ASSERT_EQ(ff.menus, 0) << ff.a.t.printFile();
  EXPECT_NEAR(ff.disp(2, 2), -w * L * L * L * L / (384 * EI), 1e-7);
  EXPECT_NEAR(ff.f.end[1][1][6], w * L * L / 12, 1e-3);
  EXPECT_NEAR(ff.f.end[2][2][6], -w * L * L / 12, 1e-3);
  EXPECT_NEAR(ff.diagram(1).values[0][6], -w * L * L / 12, 1e-3);
  EXPECT_NEAR(ff.diagram(1).values[8][6], w * L * L / 24, 1e-3);

  Solved pr("nodepoint 1 0.0 0.0\nnodepoint 2 4.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
            "beam2 1 1 1 1 2\ndbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 2 0.0\nmload 1 0.0 -10.0\n");
  ASSERT_EQ(pr.menus, 0);
  EXPECT_NEAR(pr.f.end[1][1][2], 5 * w * L / 8, 1e-3);
  EXPECT_NEAR(pr.f.end[1][2][2], 3 * w * L / 8, 1e-3);
  const MemberDiagram d = pr.diagram(1, 4);
  EXPECT_NEAR(d.extreme[6].min, -w * L * L / 8, 1e-3);
  EXPECT_NEAR(d.extreme[6].atMin, 0.0, 1e-6);
  // The span moment 9wL^2/128 at 5L/8, between the stations of four parts.
  EXPECT_NEAR(d.extreme[6].max, 9 * w * L * L / 128, 1e-3);
  EXPECT_NEAR(d.extreme[6].atMax, 5 * L / 8, 1e-4);
}

// Two bars in series held at both outer ends and heated: N = -EA alpha dT,
// the middle node does not move.  A cantilever with a gradient curls
// without force: tip deflection -alpha dTy L^2 / 2h.
TEST(Mload, ThermalLoads) {
  const double EA = 2.0e8 * 0.01, alpha = 1.0e-5, dT = 50.0;
  Solved bars("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 4.0 0.0\n"
              "material 1 2.0E8\ngeoproperty 1 0.01\n"
              "bar2 1 1 1 1 2\nbar2 2 1 1 2 3\n"
              "dbc 1 3 0.0 0.0\ndbc/y 2 0.0\n"
              "mload/t 1 1.0E-5 50.0\nmload/t 2 1.0E-5 50.0\n");
  ASSERT_EQ(bars.menus, 0) << bars.a.t.printFile();
  EXPECT_NEAR(bars.disp(2, 1), 0.0, 1e-9);
  for (int e = 1; e <= 2; ++e) {
    const MemberDiagram d = bars.diagram(e);
    EXPECT_NEAR(d.extreme[1].max, -EA * alpha * dT, 1e-3);
    EXPECT_NEAR(d.extreme[1].min, -EA * alpha * dT, 1e-3);
  }

  const double L = 3.0, h = 0.5, dTy = 20.0;
  Solved cant("nodepoint 1 0.0 0.0\nnodepoint 2 3.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
              "beam2 1 1 1 1 2\ndbc 1 0.0 0.0\nrbc/z 1 0.0\n"
              "mload/t 1 1.0E-5 0.0 20.0 0.5\n");
  ASSERT_EQ(cant.menus, 0) << cant.a.t.printFile();
  EXPECT_NEAR(cant.disp(2, 2), -alpha * dTy * L * L / (2 * h), 1e-8);
  EXPECT_NEAR(cant.disp(2, 6), -alpha * dTy * L / h, 1e-8);
  const MemberDiagram d = cant.diagram(1);
  EXPECT_NEAR(d.extreme[6].max, 0.0, 1e-3);
  EXPECT_NEAR(d.extreme[6].min, 0.0, 1e-3);
}

// A member running against the 1-D axis: its axis still goes from the
// first node to the second.  Held at node 2 and loaded towards it, it is
// in compression there and moves towards it.
TEST(Mload, OneDimensionalBarAgainstTheAxis) {
  const double EA = 2.0e6, w = 3.0, L = 4.0;
  Solved r("ndspace 1\nnodepoint 1 4.0\nnodepoint 2 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01\n"
           "bar2 1 1 1 1 2\ndbc 2 0.0\nmload 1 3.0\n");
  ASSERT_EQ(r.menus, 0) << r.a.t.printFile();
  EXPECT_NEAR(r.disp(1, 1), -w * L * L / (2 * EA), 1e-9);
  const MemberDiagram d = r.diagram(1, 4);
  EXPECT_NEAR(d.values[0][1], 0.0, 1e-4);
  EXPECT_NEAR(d.values[4][1], -w * L, 1e-4);
  EXPECT_NEAR(d.values[2][1], -w * L / 2, 1e-4);
}

// A 3-D cantilever along x loaded across y and z at once: each plane
// bends with its own I, the root moments wL^2/2 read with their planes'
// signs.
TEST(Mload, SpaceMemberInBothPlanes) {
  const double L = 2.0, wy = 3.0, wz = 5.0, E = 2.0e8, Iz = 2.0e-4, Iy = 1.0e-4;
  Solved r("ndspace 3\nnodepoint 1 0.0 0.0 0.0\nnodepoint 2 2.0 0.0 0.0\n"
           "material 1 2.0E8 0.3 0.0 0.0 8.0E7\n"
           "geoproperty 1 0.01 2.0E-4 1.0E-4 3.0E-4\n"
           "beam2 1 1 1 1 2\n"
           "dbc 1 0.0 0.0 0.0\nrbc 1 0.0 0.0 0.0\n"
           "mload 1 0.0 -3.0 -5.0\n");
  ASSERT_EQ(r.menus, 0) << r.a.t.printFile();
  EXPECT_NEAR(r.disp(2, 2), -wy * L * L * L * L / (8 * E * Iz), 1e-8);
  EXPECT_NEAR(r.disp(2, 3), -wz * L * L * L * L / (8 * E * Iy), 1e-8);
  const MemberDiagram d = r.diagram(1);
  EXPECT_NEAR(d.values[0][6], -wy * L * L / 2, 1e-3);
  EXPECT_NEAR(d.values[0][5], wz * L * L / 2, 1e-3);
  EXPECT_NEAR(d.values[0][2], -wy * L, 1e-3);
  EXPECT_NEAR(d.values[0][3], -wz * L, 1e-3);
  EXPECT_NEAR(d.values[8][5], 0.0, 1e-3);
  EXPECT_NEAR(d.values[8][6], 0.0, 1e-3);
}

// The stored entry is the one ef/em would make, added to what is there;
// a bar keeps only the axial part and says so; refusals change nothing.
TEST(Mload, StoresTheEndLoadEntryAndRefusesWhatItCannotTake) {
  Analysis a;
  ASSERT_EQ(a.run(simpleSpan("ef 1 1 0.0 1.0")), 0);
  ASSERT_EQ(a.one("mload 1 0.0 -4.0"), 0);
  FeModel m = a.model();
  ASSERT_EQ(a.s.fe.elemLoadCount(), 1);
  EXPECT_FLOAT_EQ(m.elemLoadValue(2, 1), 13.0f);   // 1 from ef + wL/2
  EXPECT_FLOAT_EQ(m.elemLoadValue(6, 1), 12.0f);   // wL^2/12
  EXPECT_FLOAT_EQ(m.elemLoadValue(8, 1), 12.0f);
  EXPECT_FLOAT_EQ(m.elemLoadValue(12, 1), -12.0f);
  EXPECT_EQ(shapes::count(m), 1);

  const char* refused[] = {
      "mload/p 1 6.5 0.0 -1.0",  // past the member
      "mload 9 0.0 -1.0",        // no such element
      "mload 1 -1.0",            // too few values for 2-D
      "mload/t 1 1.0E-5 0.0 5.0 0.0",  // a gradient over no depth
      "mload/q 1 0.0 1.0",       // no such option
      "mload 1 0.0 -4E1",        // an exponent without its point (152)
      "mload 1 x 0.0 y 4E1",     // the same after a label
      "mload/t 1 1E-5 30.0",     // and among the thermal values
  };
  for (const char* line : refused) {
    EXPECT_EQ(a.one(line), 1) << line;
    FeModel after = a.model();
    EXPECT_EQ(shapes::count(after), 1) << line;
    EXPECT_FLOAT_EQ(after.elemLoadValue(2, 1), 13.0f) << line;
  }
  EXPECT_TRUE(a.printed("mload: element    1: the point lies past the member's length."));
  EXPECT_TRUE(a.printed("-4E1 is not a number: write -4.0E1"));
  EXPECT_TRUE(a.printed("1E-5 is not a number: write 1.0E-5"));
  // An integer is read as the value it is.
  ASSERT_EQ(a.one("mload 1 0 -4"), 0);
  EXPECT_FLOAT_EQ(a.model().elemLoadValue(2, 1), 25.0f);  // 13 + wL/2 again

  Analysis b;
  ASSERT_EQ(b.run("nodepoint 1 0.0 0.0\nnodepoint 2 3.0 4.0\nnodepoint 3 3.0 4.0\nnodepoint 4 6.0 8.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "bar2 1 1 1 1 2\nbar3 2 1 1 1 2 4\nbeam2 3 1 1 2 3\n"),
            0);
  const int warnings = b.s.ctl.warnings;
  EXPECT_EQ(b.one("mload 1 2.0 -1.0"), 0);
  EXPECT_EQ(b.s.ctl.warnings, warnings + 1);
  FeModel mb = b.model();
  EXPECT_FLOAT_EQ(mb.elemLoadValue(1, 1), -5.0f);  // -wL/2 along the axis, L = 5
  EXPECT_FLOAT_EQ(mb.elemLoadValue(2, 1), 0.0f);
  EXPECT_EQ(b.one("mload 2 0.0 -1.0"), 1);  // a middle node
  EXPECT_EQ(b.one("mload 3 0.0 -1.0"), 1);  // no length
  EXPECT_TRUE(b.printed("has no length"));
}

// diagram's count of parts is a whole number from 1 to 50; anything else is
// refused (228) rather than replaced by the default four.
TEST(Diagram, PartsAreAWholeNumberFromOneToFifty) {
  struct Case {
    const char* line;
    int result;
  } cases[] = {
      {"diagram U", 0}, {"diagram U 1", 0}, {"diagram U 50", 0},
      {"diagram U 0", 1}, {"diagram U 51", 1}, {"diagram U -2", 1}, {"diagram U 2.0", 1},
  };
  Analysis a;
  ASSERT_EQ(a.run(simpleSpan("mload 1 0.0 -1.0") + kSolve), 0) << a.lastCodes();
  for (const Case& c : cases) {
    EXPECT_EQ(a.one(c.line), c.result) << c.line;
    if (c.result) {
      EXPECT_EQ(a.lastCodes(), "  228") << c.line;
    }
  }
}

// The shapes travel with the model through writefem and readfem; newforce
// clears them with the end loads.
TEST(Mload, ShapesSurviveTheModelFileAndGoWithNewforce) {
  Analysis a;
  ASSERT_EQ(a.run(simpleSpan("mload/p 1 2.0 0.0 -9.0\nmload 1 0.0 -1.0") + "writefem span.fem\n"), 0);
  Analysis b;
  std::filesystem::copy_file(a.t.path("span.fem"), b.t.path("span.fem"));
  ASSERT_EQ(b.run("readfem span.fem\n"), 0);
  FeModel m = b.model();
  ASSERT_EQ(shapes::count(m), 2);
  EXPECT_EQ(shapes::get(m, 1).load.kind, mload::Kind::kPoint);
  EXPECT_FLOAT_EQ(static_cast<float>(shapes::get(m, 1).load.v[0]), 2.0f);
  EXPECT_EQ(shapes::get(m, 2).load.kind, mload::Kind::kUniform);
  ASSERT_EQ(b.run("newforce\n"), 0);
  FeModel cleared = b.model();
  EXPECT_EQ(shapes::count(cleared), 0);
  EXPECT_EQ(b.s.fe.elemLoadCount(), 0);
}

// The end forces mload worked out follow a later change of the member:
// a moved node (wL/2 and wL^2/12 of the new length), a new material (the
// heated member's EA alpha dT), other nodes for the element, a bar in its
// place (the transverse load goes); what ef gave stays, and a change that
// does not touch the member changes nothing.
TEST(Mload, TheEndForcesFollowTheMemberWhenItChanges) {
  struct Case {
    const char* load;
    const char* change;
    int value;       // entry value checked (1..18)
    float expected;  // after the change
  };
  const Case cases[] = {
      {"mload 1 0.0 -4.0", "nodepoint 2 8.0 0.0", 2, 16.0f},                  // wL/2, L = 8
      {"mload 1 0.0 -4.0", "nodepoint 2 8.0 0.0", 6, 4.0f * 64 / 12},         // wL^2/12
      {"mload 1 0.0 -4.0", "nodepoint 2 8.0 0.0", 12, -4.0f * 64 / 12},
      {"mload/p 1 2.0 0.0 -9.0", "nodepoint 2 3.0 0.0", 2, 9.0f * 1 / 27 * 7},  // P b^2 (3a + b) / L^3
      {"mload/t 1 1.0E-5 30.0", "material 1 1.0E8", 1, 1.0e8f * 0.01f * 1.0e-5f * 30},
      {"mload 1 0.0 -4.0", "nodepoint 3 0.0 4.0\nbeam2 1 1 1 1 3", 2, 8.0f},  // now 4 long
      {"mload 1 0.0 -4.0", "bar2 1 1 1 1 2", 2, 0.0f},                        // a bar takes none of it
      {"ef 1 1 0.0 1.0\nmload 1 0.0 -4.0", "nodepoint 2 8.0 0.0", 2, 17.0f},   // 1 from ef + wL/2
      {"mload 1 0.0 -4.0", "nodepoint 5 1.0 1.0\nmaterial 2 1.0E8", 2, 12.0f}, // not this member
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.load) + " / " + c.change);
    Analysis a;
    ASSERT_EQ(a.run(simpleSpan(c.load)), 0) << a.lastCodes();
    a.run(std::string(c.change) + "\n");
    FeModel m = a.model();
    ASSERT_EQ(a.s.fe.elemLoadCount(), 1);
    EXPECT_NEAR(m.elemLoadValue(c.value, 1), c.expected, 1e-4 * std::max(1.0f, std::fabs(c.expected)));
  }
  // ef and em after the member load set the part given by hand; the
  // member load's part stays in the entry.
  Analysis h;
  ASSERT_EQ(h.run(simpleSpan("mload 1 0.0 -4.0") + "ef 1 1 0.0 1.0\nem 1 2 5.0\nef/x 1 2 3.0\n"), 0);
  FeModel hm = h.model();
  EXPECT_FLOAT_EQ(hm.elemLoadValue(2, 1), 13.0f);   // 1 + wL/2
  EXPECT_FLOAT_EQ(hm.elemLoadValue(12, 1), -7.0f);  // 5 - wL^2/12
  EXPECT_FLOAT_EQ(hm.elemLoadValue(7, 1), 3.0f);
  EXPECT_FLOAT_EQ(hm.elemLoadValue(8, 1), 12.0f);   // untouched
  // A point load the shortened member no longer reaches is taken out, and
  // told; the uniform load beside it follows the new length.
  Analysis p;
  ASSERT_EQ(p.run(simpleSpan("mload/p 1 5.0 0.0 -9.0\nmload 1 0.0 -1.0") + "nodepoint 2 4.0 0.0\n"), 0);
  EXPECT_FLOAT_EQ(p.model().elemLoadValue(2, 1), 2.0f);
  EXPECT_TRUE(p.printed("WARNING: mload: element    1 no longer takes its member load (the point lies"));
  EXPECT_EQ(p.s.ctl.warnings, 1);
  // Solved after the move, the span of 8 carries w L: the supports hold 32.
  Analysis a;
  ASSERT_EQ(a.run(simpleSpan("mload 1 0.0 -4.0") + "nodepoint 2 8.0 0.0\nrbc/z 1 0.0\n" + kSolve +
                  "reactions Kba U R\nbalance U\n"),
            0)
      << a.lastCodes();
  const auto r = a.matrix("R");
  EXPECT_NEAR(r(2) + r(4), 32.0, 1e-3);  // dy at node 1 and at node 2
  EXPECT_TRUE(a.printed(" In balance to"));
}

// balance: a solution is in balance; twice the solution is not (the free
// equations no longer balance), and the real program ends with status 3.
TEST(Balance, CorrectAndDoubledDisplacements) {
  const std::string frame =
      "nodepoint 1 0.0 0.0\nnodepoint 2 6.0 0.0\nnodepoint 3 0.0 4.0\nnodepoint 4 6.0 4.0\n"
      "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\ngeoproperty 2 0.01 2.0E-4\n"
      "beam2 1 1 1 1 3\nbeam2 2 1 1 2 4\nbeam2 3 1 2 3 4\n"
      "dbc 1 2 0.0 0.0\nrbc/z 1 2 0.0\nf 3 10.0 0.0\nmload 3 0.0 -20.0\n" +
      std::string(kSolve);
  Analysis a;
  ASSERT_EQ(a.run(frame), 0);
  const int before = a.s.ctl.warnings;
  ASSERT_EQ(a.run("balance U\n"), 0);
  EXPECT_EQ(a.s.ctl.warnings, before);
  EXPECT_TRUE(a.printed(" In balance to"));
  // Loads: 10 across, 120 down; the reactions hold them.
  EXPECT_TRUE(a.printed("       loads  1.0000E+01 -1.2000E+02")) << a.t.printFile();
  EXPECT_TRUE(a.printed("   reactions -1.0000E+01  1.2000E+02")) << a.t.printFile();
  ASSERT_EQ(a.run("scale U 2.0\nbalance U\n"), 0);
  EXPECT_EQ(a.s.ctl.warnings, before + 1);
  EXPECT_TRUE(a.printed("balance: U is out of balance by"));
  EXPECT_TRUE(a.printed("femsolve solved it for this model:"));
  // A U of the user's own (no record of a solution) may be anything.
  ASSERT_EQ(a.run(" W = U + U\nbalance W\n"), 0);
  EXPECT_TRUE(a.printed("is it the solution of this model?"));

  const auto run = testing::runProgram(frame + "scale U 2.0\nbalance U\nstop\n");
  EXPECT_EQ(run.status, 3) << run.errors;
  const auto good = testing::runProgram(frame + "balance U\nstop\n");
  EXPECT_EQ(good.status, 0) << good.errors;
}

// A space frame whose members are far stiffer along their axes than across
// them (A = 0.05 beside I = 2.0E-5): the 32-bit solution femsolve made for
// this very model is out of balance by its rounding, and the warning says
// so instead of doubting that U belongs to the model.
TEST(Balance, RoundingOfAFreshSolutionIsNotCalledAForeignU) {
  Analysis a;
  ASSERT_EQ(a.run("ndspace 3\nnodepoint 1 0.0 0.0 0.0\nnodepoint 2 0.0 3.0 0.0\nnodepoint 3 4.0 3.0 0.0\n"
                  "nodepoint 4 4.0 3.0 3.0\nnodepoint 5 4.0 0.0 3.0\nnodepoint 6 5.0 4.0 0.0\n"
                  "material 1 2.0E8 0.3 0.0 0.0 8.0E7\ngeoproperty 1 0.05 2.0E-5 1.0E-5 5.0E-6\n"
                  "geoproperty 2 0.06 3.0E-5 1.5E-5 8.0E-6\nbeam2 1 1 1 1 2\nbeam2 2 1 2 2 3\nbeam2 3 1 2 3 4 6\n"
                  "beam2 4 1 1 4 5\nrotatexyz 5 0.0 0.0 30.0\ndbc 1 0.0 0.0 0.0\nrbc 1 0.0 0.0 0.0\n"
                  "dbc/y 5 0.0\ndbc/z 5 0.0\nf 3 5.0 -10.0 2.0\nm 4 1.0 0.0 -2.0\nf/x 5 3.0\n" +
                  std::string(kSolve) + "balance U\n"),
            0)
      << a.lastCodes();
  EXPECT_TRUE(a.printed("balance: U is out of balance by"));
  std::string words;
  std::istringstream in(a.t.printFile());
  for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w;
  EXPECT_NE(words.find("femsolve solved it for this model: it was scaled since, or the stiffness is too "
                       "ill-conditioned for 32-bit values"),
            std::string::npos)
      << words;
  EXPECT_EQ(words.find("is it the solution of this model?"), std::string::npos);
}

}  // namespace
}  // namespace velor
