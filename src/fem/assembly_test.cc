// setdof and femassembl through the real command loop.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "fem/analysis_support.h"
#include "fem/analysis_test_util.h"
#include "fem/fe_store.h"

namespace velor {
namespace {

using analysistest::Analysis;
using analysistest::twoBeams;

TEST(Setdof, FreeEquationsFirstThenTheSupports) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\n"), 0);
  EXPECT_EQ(a.s.fe.nfem(), 6);
  EXPECT_EQ(a.s.fe.mfem(), 9);
  EXPECT_TRUE(a.s.fe.dofsNumbered);
  // DOF numbers of dx, dy and rz. Node 1 is held in all three, so 6 of the 9 equations are free.
  // Nodes 2 and 3 take 1 to 3 and 4 to 6, and the supports come last: rz of node 3 is 4 + 2 = 6,
  // rz of node 1 is 7 + 2 = 9.
  const int dofs[3] = {1, 2, 6};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.eq(1, dofs[k]), 7 + k);
    EXPECT_EQ(a.eq(2, dofs[k]), 1 + k);
    EXPECT_EQ(a.eq(3, dofs[k]), 4 + k);
  }
  EXPECT_EQ(a.eq(2, 3), 0);  // dz does not exist in 2-D
}

// Nodes 1 and 2 carry the 3-D beam with six DOFs each, which gives the 12 equations. Node 3 is
// named by the element and so is left out of the unused list, while node 4 belongs to nothing and
// is reported there.
TEST(Setdof, UnusedNodesReferenceNodesAndTheReferenceTable) {
  Analysis a;
  EXPECT_EQ(a.run("ndspace 3\n"
                  "nodepoint 1 0.0 0.0 0.0\nnodepoint 2 2.0 0.0 0.0\nnodepoint 3 0.0 5.0 0.0\n"
                  "nodepoint 4 9.0 9.0 9.0\n"
                  "material 1 2.0E8 0.3 0.0 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\n"
                  "beam2 1 1 1 1 2 3\n"
                  "setdof/r\n"),
            0);
  // Node 3 is only the reference node: no equations, not reported.
  EXPECT_EQ(a.s.fe.mfem(), 12);
  for (int d = 1; d <= 7; ++d) EXPECT_EQ(a.eq(3, d), 0);
  EXPECT_TRUE(a.printed(" Nodepoints defined but not used are    4\n"));
  EXPECT_TRUE(a.printed(" NodePoint   Referencing Elements ..................."));
  EXPECT_TRUE(a.printed("     1            1\n"));
}

TEST(Setdof, SupportOnAMissingDofStopsBeforeNumbering) {
  Analysis a;
  // The command itself accepts a support in dz on a 2-D node; the failure shows up when setdof
  // looks for the DOF.
  EXPECT_EQ(a.run(twoBeams() + "dbc/z 2 0.0\n"), 0);
  EXPECT_EQ(a.one("setdof"), 1);
  EXPECT_TRUE(a.printed(" BC cannot be applied to non-existent DOF at Nodepoint   2 dir  3"));
  EXPECT_FALSE(a.s.fe.dofsNumbered);
}

TEST(Setdof, RefusesMoreEquationsThanAMatrixHolds) {
  Analysis a;
  std::string lines = "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n";
  for (int n = 1; n <= 35; ++n) lines += "nodepoint " + std::to_string(n) + " " + std::to_string(n) + ".0 0.0\n";
  for (int e = 1; e < 35; ++e)
    lines += "beam2 " + std::to_string(e) + " 1 1 " + std::to_string(e) + " " + std::to_string(e + 1) + "\n";
  // Supports do not help: a fixed DOF is a constrained equation.
  EXPECT_EQ(a.run(lines + "dbc 1 2 3 0.0 0.0\nrbc/z 1 2 3 0.0\n"), 0);
  EXPECT_EQ(a.one("setdof"), 1);  // 105 equations
  EXPECT_FALSE(a.s.fe.dofsNumbered);
  EXPECT_EQ(a.s.fe.mfem(), 0);
  EXPECT_TRUE(a.printed(" setdof: the model has 105 equations, supported DOFs included; at most 100 fit"));
  // One node fewer fits: 102 DOFs, 3 of them fixed, still 102 equations.
  Analysis b;
  lines = "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n";
  for (int n = 1; n <= 33; ++n) lines += "nodepoint " + std::to_string(n) + " " + std::to_string(n) + ".0 0.0\n";
  for (int e = 1; e < 33; ++e)
    lines += "beam2 " + std::to_string(e) + " 1 1 " + std::to_string(e) + " " + std::to_string(e + 1) + "\n";
  EXPECT_EQ(b.run(lines + "setdof\n"), 0);
  EXPECT_EQ(b.s.fe.mfem(), 99);
}

// Node 2 is the middle node of both bars. Such a node has one DOF, the displacement along its own
// bar, and these bars run in different directions, so one equation cannot stand for both.
TEST(Setdof, MiddleNodeOfTwoElements) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 1.0 0.0\nnodepoint 3 2.0 0.0\nnodepoint 4 1.0 1.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01\n"
                  "bar3 1 1 1 1 2 3\nbar3 2 1 1 4 2 3\n"),
            0);
  EXPECT_EQ(a.one("setdof"), 1);
  EXPECT_FALSE(a.s.fe.dofsNumbered);
}

TEST(Setdof, DirectionFirstNumbering) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\norderdof 6 2 1 3 4 5\nsetdof\n"), 0);
  // Free: rz of nodes 2, 3, then dy, then dx; constrained likewise.
  EXPECT_EQ(a.eq(2, 6), 1);
  EXPECT_EQ(a.eq(3, 6), 2);
  EXPECT_EQ(a.eq(2, 2), 3);
  EXPECT_EQ(a.eq(3, 2), 4);
  EXPECT_EQ(a.eq(2, 1), 5);
  // The supports come after the six free equations and keep the same direction order: rz, dy, dx.
  EXPECT_EQ(a.eq(1, 6), 7);
  EXPECT_EQ(a.eq(1, 2), 8);
  EXPECT_EQ(a.eq(1, 1), 9);
}

// Nodes 2 and 3 lie on the same point and end different beams, so tying x and y but not rz makes a
// hinge of them. Node 5 is the slave of node 4.
TEST(Setdof, TiesAndConstraintSetsShareEquations) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 2.0 0.0\nnodepoint 4 4.0 0.0\n"
                  "nodepoint 5 4.0 1.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "beam2 1 1 1 1 2\nbeam2 2 1 1 3 4\nbeam2 3 1 1 4 5\n"
                  "sptc 2 3 x y\n"
                  "mptc 4 5\n"
                  "setdof\n"),
            0);
  // The hinge: dx, dy shared, rz independent.
  EXPECT_EQ(a.eq(3, 1), a.eq(2, 1));
  EXPECT_EQ(a.eq(3, 2), a.eq(2, 2));
  EXPECT_NE(a.eq(3, 6), a.eq(2, 6));
  EXPECT_NE(a.eq(3, 6), 0);
  // The slave follows its master in every DOF of the space.
  for (int d : {1, 2, 6}) EXPECT_EQ(a.eq(5, d), a.eq(4, d));
}

// A node given as an element's reference node and also as the first node
// of a tie has DOFs through the tie: they get equations, and a support on
// one of them a constrained equation that the tied node shares.
TEST(Setdof, AReferenceNodeUsedThroughATieIsNumbered) {
  Analysis a;
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 1.0\nnodepoint 3 2.0 0.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "dbc/y 2 0.0\nbeam2 1 1 1 3 1 2\nsptc 2 3 y\nrbc/z 1 0.0\ndbc 1 0.0 0.0\nsetdof\n"),
            0);
  const int mfem = a.s.fe.mfem(), nfem = a.s.fe.nfem();
  for (int n = 1; n <= 3; ++n)
    for (int d = 1; d <= 7; ++d) {
      EXPECT_GE(a.eq(n, d), 0) << n << " " << d;
      EXPECT_LE(a.eq(n, d), mfem) << n << " " << d;
    }
  EXPECT_GT(a.eq(2, 2), nfem);
  EXPECT_EQ(a.eq(3, 2), a.eq(2, 2));
  EXPECT_EQ(nfem, 2);  // node 3: dx and rz
  EXPECT_EQ(mfem, 6);  // node 1: dx, dy, rz; node 2: dy
}

// A factorisation is stored beside its matrix, under the same name followed by kMarker. It belongs
// to the old equation order, so a second setdof deletes it, while K itself stays in the library.
TEST(Setdof, DeletesStaleFactorisations) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\nfemassembly/AA K\ndecomposit K\n"), 0);
  EXPECT_NE(findMatrixNamed(a.s.lib, std::string("K") + kMarker), 0);
  EXPECT_EQ(a.one("setdof"), 0);
  EXPECT_EQ(findMatrixNamed(a.s.lib, std::string("K") + kMarker), 0);
  EXPECT_NE(findMatrixNamed(a.s.lib, "K"), 0);
}

TEST(Setdof, ChangesToTheDofsMakeTheNumberingStale) {
  // After setdof, each line either changes which DOFs exist or how they are
  // tied (the commands needing the numbers then refuse until setdof runs
  // again), or leaves the numbers valid.
  struct Change {
    const char* lines;
    bool stale;
  };
  const Change changes[] = {
      {"nodepoint 4 6.0 0.0\nbeam2 3 1 1 3 4\n", true},   // a new element at a new node
      {"beam2 4 1 1 1 3\n", true},                        // a new element between numbered nodes
      {"nodepoint 4 6.0 0.0\nbeam2 2 1 1 2 4\n", true},   // an element re-connected
      {"bar2 2 1 1 2 3\n", true},                         // another element type
      {"pspring 3 x 100.0\n", true},                      // a spring constant in a new DOF
      {"pspring 3 2 zr 100.0\n", true},                   // a spring between two nodes
      {"sptc 2 3 x\n", true},                             // a tie
      {"mptc 2 3\n", true},                               // a constraint set
      {"rigidbody 2 1 3\n", true},                        // a rigid body
      {"nodepoint 4 6.0 0.0\nnodepoint 5 5.0 0.0\nbeam3 3 1 1 3 5 4\n", true},  // a middle node
      {"_ 7 2#0100000 3\n", true},                        // a user-matrix element
      {"orderdof 3 2 1 6 5 4\n", true},                   // another DOF order
      {"newbc\n", true},                                  // the supports forgotten
      {"rotatexyz 3 0.0 0.0 30.0\n", true},               // own axes at a node
      {"dbc/y 3 0.0\n", true},                            // a new support
      {"rbc/x 1 0.0\n", true},                            // rx: setdof must now refuse it (113)
      {"material 1 3.0E8\n", false},
      {"material 2 1.0E8\nbeam2 2 2 1 2 3\n", false},    // same element, another material
      {"geoproperty 1 0.02 2.0E-4\n", false},
      {"nodepoint 3 4.5 0.5\n", false},                   // a moved node
      {"f 3 0.0 -5.0\nm 3 2.0\n", false},
      {"pmass 3 x 2.0\n", false},
      {"dbc 1 0.0 0.0\n", false},                         // the same supports again
      {"pspring 2 y 50.0\npspring 2 y 70.0\n", true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.lines);
    Analysis a;
    ASSERT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\n" + c.lines), 0) << a.lastCodes();
    EXPECT_EQ(!a.s.fe.dofsNumbered, c.stale);
    if (c.stale) {
      EXPECT_EQ(a.one("femassembly K"), 1);
      EXPECT_EQ(a.lastCodes(), "  212");
      EXPECT_FALSE(a.matrix("K").exists);
      EXPECT_EQ(a.one("setbc U F"), 1);
      EXPECT_EQ(a.lastCodes(), "  140");
    } else {
      EXPECT_EQ(a.one("femassembly K"), 0) << a.lastCodes();
    }
  }
  // Valid again after setdof: a new element at a new node reaches K.
  Analysis b;
  ASSERT_EQ(b.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\nnodepoint 4 6.0 0.0\nbeam2 3 1 1 3 4\n"
                  "setdof\nfemassembly K\n"),
            0);
  EXPECT_EQ(b.matrix("K").rows, 12);
  EXPECT_FLOAT_EQ(b.matrix("K")(b.eq(4, 1), b.eq(4, 1)), 2.0e8f * 0.01f / 2.0f);
}

TEST(Setdof, ANonZeroSupportValueAfterNumberingNeedsTheCorrectedLoads) {
  // The support keeps its equation, but its new value pulls on the free
  // equations: setbc wants the stiffness for the corrected load vector.
  Analysis a;
  ASSERT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 3 0.0\nsetdof\nfemassembly K\ndbc/y 3 0.01\n"), 0);
  EXPECT_TRUE(a.s.fe.dofsNumbered);
  EXPECT_EQ(a.one("setbc U F"), 1);
  EXPECT_EQ(a.lastCodes(), "  117");
  EXPECT_EQ(a.one("setbc K U F"), 0);
  EXPECT_TRUE(a.matrix(std::string("F") + kMarker).exists);
}

TEST(Setdof, MatricesOfAnEarlierNumberingAreRefused) {
  // A cantilever of two beams, solved once.  A renumbering (another DOF
  // order, a reordering, other nodal axes, a model read anew) leaves K, Kaa,
  // U and F indexed by numbers that no longer hold: every command that
  // reads them by equation refuses them (221) and names the matrix, until
  // they are made again.  A setdof that leaves the numbers as they were
  // keeps them usable.
  const std::string solved = twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\nsetdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n";
  struct Renumbering {
    const char* lines;
    bool renumbers;
  };
  const Renumbering renumberings[] = {
      {"orderdof 3 2 1 6 5 4\nsetdof\n", true},
      {"revisefem Kaa\n", true},
      {"rotatexyz/z 3 30.0\nsetdof\n", true},
      {"writefem cantilever.fem\nreadfem cantilever.fem\nsetdof\n", true},
      {"setdof\n", false},
      {"material 1 3.0E8\npmass 3 x 2.0\nsetdof\n", false},
  };
  struct User {
    const char* line;
    const char* stale;  // the matrix named in the refusal
  };
  const User users[] = {
      {"printdispl U", "U"}, {"reactions K U", "K"},        {"memberforc U", "U"},
      {"setbc K U2 F2", "K"}, {"femsolve Kaa U F", "Kaa"}, {"revisefem K", "K"},
  };
  for (const Renumbering& r : renumberings) {
    for (const User& u : users) {
      SCOPED_TRACE(std::string(r.lines) + u.line);
      Analysis a;
      ASSERT_EQ(a.run(solved + r.lines), 0) << a.lastCodes();
      // revisefem itself writes the reordered Kaa: it is the one matrix that
      // follows the new numbers.
      if (std::string(r.lines) == "revisefem Kaa\n" && std::string(u.stale) == "Kaa") continue;
      const std::string before = a.t.printFile();
      a.one(u.line);
      const std::string added = a.t.printFile().substr(before.size());
      // The line goes on with what to run for a matrix whose maker is known.
      const std::string refusal = std::string(" ") + u.stale + " was made before the equations were numbered again";
      EXPECT_EQ(added.find(refusal) != std::string::npos, r.renumbers) << added;
      // memberforc cannot stop the run: its refusal is a warning of that
      // line, without the code.
      const bool warns = std::string(u.line).rfind("memberforc", 0) == 0;
      EXPECT_EQ(added.find("221") != std::string::npos, r.renumbers && !warns) << added;
      if (warns && r.renumbers) {
        EXPECT_NE(added.find(" WARNING: U was made before the equations were numbered again"), std::string::npos);
      }
    }
  }
  // Made again after the renumbering, the matrices give the cantilever's
  // tip deflection P L^3 / 3EI in its new equation.
  Analysis b;
  ASSERT_EQ(b.run(solved + "orderdof 3 2 1 6 5 4\nsetdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"
                  "printdispl U\nreactions K U\n"),
            0)
      << b.lastCodes();
  EXPECT_NEAR(b.matrix("U")(b.eq(3, 2)), -10.0 * 64 / (3 * 2.0e4), 1e-6);
  EXPECT_TRUE(b.printed("   3      0.0000000 -0.010666"));
  // The support carries the load (10 up) and its moment (10 x 4).
  EXPECT_TRUE(b.printed("   1 0.00000E+00 0.10000E+02                                     0.40000E+02\n"));
}

TEST(FemAssembly, ANewStiffnessDropsTheCorrectedLoadVector) {
  // Two spans 1-2-3 (fixed at 1, the middle support settles by 0.01, the
  // end one holds) and an axial load.  F with the marker was made from the
  // first stiffness; after E doubles and K is assembled again, femsolve
  // must not solve with that old coupling: it asks for setbc K U F (148),
  // which then gives the model's answer with the new E.
  const std::string model =
      "nodepoint 1 0.0 0.0\nnodepoint 2 4.0 0.0\nnodepoint 3 8.0 0.0\ngeoproperty 1 0.01 1.0E-4\n"
      "beam2 1 1 1 1 2\nbeam2 2 1 1 2 3\ndbc 1 0.0 0.0\nrbc/z 1 0.0\ndbc/y 2 -0.01\ndbc/y 3 0.0\n"
      "f 3 10.0 0.0\n";
  const std::string first = "material 1 2.0E8 0.3 7.8\nsetdof\nfemassembly/P K\nsetbc K U F\nfemsolve Kaa U F\n";
  Analysis a, fresh;
  ASSERT_EQ(a.run(model + first), 0) << a.lastCodes();
  const std::string corrected = std::string("F") + kMarker;
  EXPECT_TRUE(a.matrix(corrected).exists);
  ASSERT_EQ(a.run("material 1 4.0E8 0.3 7.8\nfemassembly/P K\n"), 0);
  EXPECT_FALSE(a.matrix(corrected).exists);
  EXPECT_EQ(a.one("femsolve Kaa U F"), 1);
  EXPECT_EQ(a.lastCodes(), "  148");
  // A mass matrix assembled alone keeps it.
  ASSERT_EQ(a.run("setbc K U F\nfemassembly _ M\n"), 0);
  EXPECT_TRUE(a.matrix(corrected).exists);
  ASSERT_EQ(a.run("femsolve Kaa U F\n"), 0) << a.lastCodes();
  ASSERT_EQ(fresh.run(model + "material 1 4.0E8 0.3 7.8\nsetdof\nfemassembly/P K\nsetbc K U F\nfemsolve Kaa U F\n"), 0);
  const auto u = a.matrix("U"), expected = fresh.matrix("U");
  ASSERT_EQ(u.rows, expected.rows);
  for (int i = 1; i <= u.rows; ++i) EXPECT_NEAR(u(i), expected(i), 1e-9) << i;
  // The free block solved on its own in double precision (dx2, rz2, dx3, rz3;
  // EA = 4.0E6, EI = 4.0E4, L = 4, dy2 = -0.01): the axial load stretches
  // both spans, the settlement turns the two joints.
  EXPECT_NEAR(u(a.eq(2, 1)), 1.0e-5, 1e-10);
  EXPECT_NEAR(u(a.eq(2, 6)), -0.0010714285714, 1e-8);
  EXPECT_NEAR(u(a.eq(3, 6)), 0.0042857142857, 1e-8);
  EXPECT_NEAR(u(a.eq(3, 1)), 10.0 * 8 / (4.0e8 * 0.01), 1e-10);
}

// Derived matrices know where they came from: after a change of the model
// (then a command), a command that reads a matrix made from an older model,
// or a U that setbc only set, refuses to print numbers (an error, or a
// warning for memberforc) and names what is older than what and what to
// run; what the change does not touch stays usable.  The cantilever of two
// beam2 (L = 4, EI = 2.0E4, tip load 10) solved once.
TEST(Provenance, ChangeThenCommand) {
  const std::string solved = twoBeams() + "material 1 2.0E8 0.3 7.8\ndbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\n"
                             "setdof\nfemassembly/P K M\nsetbc U F\nfemsolve Kaa U F\n";
  struct Case {
    const char* change;
    const char* command;
    int code;           // 0: the command runs
    const char* named;  // a piece of the line that says why (nullptr: none)
  };
  const Case cases[] = {
      // New element matrices with the old U: shear 5.0 against 10.
      {"material 1 1.0E8\n", "memberforc U", err::kOlderThanModel,
       "U was made before the model changed (nodes, elements, materials, properties, springs, constraints"},
      {"nodepoint 3 5.0 0.0\n", "memberforc U", err::kOlderThanModel, "run femassembly, setbc and femsolve"},
      {"geoproperty 2 0.02 2.0E-4\nbeam2 2 1 2 2 3\n", "memberforc U", err::kOlderThanModel, nullptr},
      // A spring on a DOF that has its equation: the numbers hold, K does not.
      {"pspring 3 y 100.0\nsetdof\n", "memberforc U", err::kOlderThanModel, nullptr},
      {"pspring 3 y 100.0\n", "memberforc U", err::kOlderThanModel, nullptr},
      // K made again, U not: reactions of the new K and the old U.
      {"material 1 1.0E8\nfemassembly/P K\n", "reactions Kba U R", err::kOlderThanModel, "femsolve Kaa U F"},
      {"material 1 1.0E8\n", "femsolve Kaa U F", err::kOlderThanModel, "Kaa was made before the model changed"},
      // A new load and setbc: U holds prescribed values, no solution.
      {"f 3 0.0 -20.0\nsetbc U F\n", "reactions Kba U R", err::kOnlyPrescribed,
       "U holds only the prescribed values setbc put in it, no solution: run femsolve Kaa U F"},
      {"f 3 0.0 -20.0\nsetbc U F\n", "printdispl U", err::kOnlyPrescribed, nullptr},
      {"f 3 0.0 -20.0\nsetbc U F\n", "memberforc U", err::kOnlyPrescribed, nullptr},
      // A stiffness or the loads where U belongs are no displacements.
      {"", "printdispl F", err::kOnlyPrescribed,
       "F is not a displacement vector (setbc made it): name the U that femsolve Kaa U F solved"},
      {"", "memberforc Kaa", err::kOnlyPrescribed, "Kaa is not a displacement vector (femassembly made it)"},
      {"setbc U Fn\n", "balance Fn", err::kOnlyPrescribed, "Fn is not a displacement vector (setbc made it)"},
      {"f 3 0.0 -20.0\n", "printdispl U", err::kOlderThanModel, "before the loads or supports changed"},
      // A member load is a load like f: U is older than it.
      {"mload 2 0.0 -5.0\n", "printdispl U", err::kOlderThanModel, "before the loads or supports changed"},
      {"mload 2 0.0 -5.0\n", "memberforc U", err::kOlderThanModel, nullptr},
      {"mload/p 2 1.0 0.0 -5.0\n", "reactions Kba U R", err::kOlderThanModel, nullptr},
      {"mload/l 2 0.0 0.0 0.0 -5.0\n", "diagram U", err::kOlderThanModel, nullptr},
      {"mload/t 1 1.2E-5 30.0\n", "balance U", err::kOlderThanModel, nullptr},
      // A copy keeps the record of its source.
      {"material 1 4.0E8\nfemassembly/P K\nduplicate Kaa K2\nmaterial 1 8.0E8\n", "femsolve K2 U F",
       err::kOlderThanModel, "K2 was made before the model changed"},
      {"orderdof 3 2 1 6 5 4\nsetdof\nduplicate U U2\n", "printdispl U2", err::kOlderThanNumbering, nullptr},
      {"scale U U3 2.0\nmaterial 1 1.0E8\n", "printdispl U3", err::kOlderThanModel, nullptr},
      {" A = Kaa\nmaterial 1 1.0E8\n", "femsolve A U F", err::kOlderThanModel, nullptr},
      // The factor that femsolve/C takes is the assembly's, factorised.
      {"factor Kaa\nmaterial 1 1.0E8\n", "femsolve/c Kaa U F", err::kOlderThanModel,
       "Kaa was made before the model changed"},
      // What a change does not touch stays usable.
      {"pmass 3 y 5.0\n", "memberforc U", 0, nullptr},
      {"pmass 3 y 5.0\n", "femsolve Maa V F", err::kOlderThanModel, "the point masses changed"},
      {"f 3 0.0 -20.0\nsetbc U F\n", "femsolve Kaa U F", 0, nullptr},
      {"plotgroup 1 1 2\n", "printdispl U", 0, nullptr},
      // Asking for the space changes nothing; neither does a space refused.
      {"ndspace\n", "printdispl U", 0, nullptr},
      {"ndspace\n", "femsolve Kaa U F", 0, nullptr},
      {"duplicate U U2\n", "printdispl U2", 0, nullptr},
      {"factor Kaa\npmass 3 y 5.0\n", "femsolve/c Kaa U F", 0, nullptr},
      {"material 1 1.0E8\nfemassembly/P K M\nsetbc U F\nfemsolve Kaa U F\n", "reactions Kba U R", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + c.command);
    Analysis a;
    ASSERT_EQ(a.run(solved + c.change), 0) << a.lastCodes();
    const std::string before = a.t.printFile();
    a.one(c.command);
    const std::string added = a.t.printFile().substr(before.size());
    // The print file breaks a long reason into lines: compare its words.
    std::string words;
    std::istringstream in(added);
    for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w;
    if (c.code == 0) {
      EXPECT_EQ(added.find("Error_Code"), std::string::npos) << added;
      EXPECT_EQ(added.find("WARNING"), std::string::npos) << added;
      continue;
    }
    // memberforc cannot stop the run: the reason is its warning.
    if (std::string(c.command).rfind("memberforc", 0) == 0) {
      const std::string operand = std::string(c.command).substr(std::string(c.command).find(' ') + 1);
      EXPECT_NE(words.find("WARNING: " + operand + " "), std::string::npos) << added;
      EXPECT_GT(a.s.ctl.warnings, 0);
    } else {
      EXPECT_NE(words.find("Error_Code = " + std::to_string(c.code)), std::string::npos) << added;
    }
    if (c.named) {
      EXPECT_NE(words.find(c.named), std::string::npos) << added;
    }
    // No table after the refusal.
    EXPECT_EQ(added.find("Displacement  "), std::string::npos) << added;
    EXPECT_EQ(added.find("Node  Displacement"), std::string::npos) << added;
    EXPECT_EQ(added.find("Reactions"), std::string::npos) << added;
  }
}

// ndspace alone shows the space, and a space refused (115) stays as it was:
// neither discards the model, so what was made from it stays usable; a
// new space discards it with its matrices.
TEST(Provenance, NdspaceThatChangesNothingKeepsTheResults) {
  Analysis a;
  ASSERT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\nsetdof\nfemassembly/P K\nsetbc U F\n"
                  "femsolve Kaa U F\n"),
            0)
      << a.lastCodes();
  EXPECT_EQ(a.one("ndspace"), 0);
  EXPECT_EQ(a.one("ndspace 5"), 1);
  EXPECT_EQ(a.lastCodes(), "  115");
  EXPECT_EQ(a.one("printdispl U"), 0);
  EXPECT_EQ(a.one("reactions Kba U R"), 0);
  EXPECT_EQ(a.one("femsolve Kaa U F"), 0);
  EXPECT_EQ(a.one("ndspace 2"), 0);
  EXPECT_FALSE(a.matrix("U").exists);
}

// Made again after the change, the results are the new model's: E halved
// doubles the tip deflection P L^3 / 3EI, the reaction stays the load.
TEST(Provenance, MadeAgainTheResultsAreTheNewModels) {
  Analysis a;
  ASSERT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\nsetdof\nfemassembly/P K\nsetbc U F\n"
                  "femsolve Kaa U F\nmaterial 1 1.0E8\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"
                  "reactions Kba U R\n"),
            0)
      << a.lastCodes();
  EXPECT_NEAR(a.matrix("U")(a.eq(3, 2)), -10.0 * 64 / (3 * 1.0e4), 1e-6);
  EXPECT_NEAR(a.matrix("R")(2), 10.0, 1e-4);
  EXPECT_EQ(a.s.ctl.warnings, 0);
}

TEST(FemAssembly, ANewAssemblyIsNeverSolvedWithTheOldFactorisation) {
  // A cantilever (L = 4, I = 1.0E-4) with a tip load of 10: the tip moves
  // P L^3 / (3 E I).  E is doubled after the first solution and the
  // stiffness assembled again under the same name.
  struct Form {
    const char* assemble;
    const char* solved;
  };
  const Form forms[] = {{"femassembly/P K", "Kaa"}, {"femassembly/AA Kaa", "Kaa"}, {"femassembly/aa Kaa", "Kaa"}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.assemble);
    Analysis a;
    const std::string assemble = std::string(f.assemble) + "\n";
    const std::string solve = std::string("femsolve ") + f.solved + " U F\n";
    ASSERT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 4.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                    "beam2 1 1 1 1 2\ndbc 1 0.0 0.0\nrbc/z 1 0.0\nf 2 0.0 10.0\nsetdof\nsetbc U F\n" +
                    assemble + solve),
              0)
        << a.lastCodes();
    const int dy = a.eq(2, 2);
    EXPECT_NEAR(a.matrix("U")(dy), 10.0 * 64 / (3 * 2.0e8 * 1.0e-4), 1e-8);
    EXPECT_TRUE(a.matrix(std::string(f.solved) + kMarker).exists);
    ASSERT_EQ(a.run("material 1 4.0E8\n" + assemble), 0);
    EXPECT_FALSE(a.matrix(std::string(f.solved) + kMarker).exists);
    ASSERT_EQ(a.run(solve), 0);
    EXPECT_NEAR(a.matrix("U")(dy), 10.0 * 64 / (3 * 4.0e8 * 1.0e-4), 1e-8);
  }
}

TEST(FemAssembly, WindowsAreBlocksOfTheFullMatrix) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\n"
                  "femassembly K\nfemassembly/AB Kab\nfemassembly/ba Kba\nfemassembly/BB Kbb\nfemassembly/P P\n"),
            0);
  const auto k = a.matrix("K"), ab = a.matrix("Kab"), ba = a.matrix("Kba"), bb = a.matrix("Kbb");
  ASSERT_EQ(k.rows, 9);
  EXPECT_EQ(a.attr("K"), attr::kAssembled1);
  ASSERT_EQ(ab.rows, 6);
  ASSERT_EQ(ab.cols, 3);
  ASSERT_EQ(ba.rows, 3);
  ASSERT_EQ(bb.cols, 3);
  // With 6 free and 3 held equations the full matrix splits at 6: A covers 1 to 6 and B covers 7
  // to 9, hence the shift by 6 for a row or column in B.
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) {
      if (i <= 6 && j > 6) {
        EXPECT_EQ(ab(i, j - 6), k(i, j));
      }
      if (i > 6 && j <= 6) {
        EXPECT_EQ(ba(i - 6, j), k(i, j));
      }
      if (i > 6 && j > 6) {
        EXPECT_EQ(bb(i - 6, j - 6), k(i, j));
      }
    }
  // /P made the four blocks of P, equal to the windows.
  const auto pab = a.matrix("Pab");
  ASSERT_TRUE(pab.exists);
  EXPECT_EQ(pab.v, ab.v);
  EXPECT_TRUE(a.matrix("Paa").exists && a.matrix("Pba").exists && a.matrix("Pbb").exists);
  EXPECT_TRUE(a.printed("FEM partitions (nfem,mnfem)     6   3\n"));
  // EA/L and 12EI/L^3 of the free dx and dy of node 2.
  EXPECT_FLOAT_EQ(k(1, 1), 2 * 2.0e8f * 0.01f / 2.0f);
  EXPECT_FLOAT_EQ(k(2, 2), 2 * 12 * 2.0e4f / 8.0f);
}

TEST(FemAssembly, KindsSkipsAndTheElementList) {
  Analysis a;
  // The names stand for matrix kinds by their place, and an underscore skips its place, so G gets
  // the third kind and no matrix named _ is made. The numbers after @ limit the assembly to those
  // elements.
  EXPECT_EQ(a.run(twoBeams() + "setdof\nfemassembly K _ G\nfemassembly K2 @ 2\n"), 0);
  EXPECT_TRUE(a.matrix("G").exists);
  EXPECT_EQ(a.attr("G"), attr::kAssembled3);
  EXPECT_FALSE(a.matrix("_").exists);
  // Element 2 alone touches nothing of node 1.
  const auto k2 = a.matrix("K2"), k = a.matrix("K");
  const int e1 = a.eq(1, 1), e3 = a.eq(3, 1);
  EXPECT_EQ(k2(e1, e1), 0.0f);
  // Node 3 belongs to element 2 alone, so its diagonal term is complete even without element 1.
  EXPECT_EQ(k2(e3, e3), k(e3, e3));
}

TEST(FemAssembly, PartitionsOfEveryKindKeepTheElementList) {
  // Cutting K into blocks must not change which elements G is built from.
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\n"
                  "femassembly/P K _ G @ 2\nfemassembly Kf _ Gf @ 2\n"),
            0);
  const auto gf = a.matrix("Gf"), gaa = a.matrix("Gaa"), gbb = a.matrix("Gbb"), kaa = a.matrix("Kaa");
  const auto kf = a.matrix("Kf");
  ASSERT_EQ(gaa.rows, 6);
  ASSERT_EQ(gbb.rows, 3);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      EXPECT_EQ(gaa(i, j), gf(i, j)) << i << "," << j;
      EXPECT_EQ(kaa(i, j), kf(i, j)) << i << "," << j;
    }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(gbb(i, j), gf(6 + i, 6 + j));
  // Element 2 alone: nothing at node 1, whose DOFs are the supports.
  EXPECT_EQ(gf(7, 7), 0.0f);
  EXPECT_NE(gf(a.eq(3, 2), a.eq(3, 2)), 0.0f);
}

TEST(FemAssembly, TheModelFingerprintFollowsEveryTableThatFeedsTheMatrices) {
  // One byte changed in each table of the block in turn: the fingerprint
  // moves for the tables the matrices read, with the masses only for a mass
  // matrix, and stays for the others.
  Analysis a;
  ASSERT_EQ(a.run(twoBeams() + "setdof\n"), 0);
  ASSERT_NE(locateFeModel(a.s), 0);
  FeModel m(a.s);
  const uint64_t plain = analysis::modelFingerprint(a.s, false), masses = analysis::modelFingerprint(a.s, true);
  for (const blk::TableInfo& t : blk::kTables) {
    SCOPED_TRACE(t.offset);
    unsigned char& b = m.bytes()[t.offset];
    const unsigned char was = b;
    b = static_cast<unsigned char>(was ^ 0x5A);
    const bool plainMoved = analysis::modelFingerprint(a.s, false) != plain;
    const bool massMoved = analysis::modelFingerprint(a.s, true) != masses;
    b = was;
    EXPECT_EQ(plainMoved, t.feeds == blk::Feeds::kMatrices);
    EXPECT_EQ(massMoved, t.feeds != blk::Feeds::kNothing);
  }
  EXPECT_EQ(analysis::modelFingerprint(a.s, false), plain);
  // The counts likewise: the number of elements moves both, that of the
  // point masses only the mass matrix's, that of the loads neither.
  auto moved = [&](int16_t& count) {
    const int16_t was = count;
    ++count;
    const std::array<bool, 2> r = {analysis::modelFingerprint(a.s, false) != plain,
                                   analysis::modelFingerprint(a.s, true) != masses};
    count = was;
    return r;
  };
  EXPECT_EQ(moved(a.s.fe.elemCount()), (std::array<bool, 2>{true, true}));
  EXPECT_EQ(moved(a.s.fe.massCount()), (std::array<bool, 2>{false, true}));
  EXPECT_EQ(moved(a.s.fe.loadCount()), (std::array<bool, 2>{false, false}));
}

TEST(FemAssembly, RefusedForms) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams()), 0);
  EXPECT_EQ(a.one("femassembly K"), 1);  // not numbered
  EXPECT_FALSE(a.matrix("K").exists);
  EXPECT_EQ(a.run("setdof\n"), 0);
  EXPECT_EQ(a.one("femassembly/X K"), 1);
  EXPECT_EQ(a.one("femassembly/AX K"), 1);
  EXPECT_EQ(a.one("femassembly K @ 3"), 1);
  EXPECT_EQ(a.one("femassembly A B C D"), 1);
  EXPECT_FALSE(a.matrix("K").exists);
  // No name makes nothing: that is no success.
  for (const char* line : {"femassembly", "femassembly/P", "femassembly @ 2"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(a.one(line), 1);
    EXPECT_EQ(a.lastCodes(), "  139");
    EXPECT_TRUE(a.printed(" femassembly: no matrix is named: femassembly K [M [G]], femassembly/P K ..."));
  }
  EXPECT_EQ(a.one("femassembly K @ 2"), 0);
  EXPECT_EQ(a.one("femassembly _"), 0);  // every kind skipped on purpose
}

TEST(FemAssembly, SpringsAndMasses) {
  // The same beams with and without a grounded spring and a point mass: the
  // matrices differ by them alone, on the diagonal.
  const std::string beams = twoBeams() + "material 1 2.0E8 0.3 7.85\n";
  Analysis a, plain;
  EXPECT_EQ(a.run(beams + "pspring 3 y 500.0\npmass 3 x 2.0\nsetdof\nfemassembly K M\n"), 0);
  EXPECT_EQ(plain.run(beams + "setdof\nfemassembly K M\n"), 0);
  const auto k = a.matrix("K"), m = a.matrix("M"), k0 = plain.matrix("K"), m0 = plain.matrix("M");
  ASSERT_EQ(k.v.size(), k0.v.size());
  const int dy = a.eq(3, 2), dx = a.eq(3, 1);
  for (int i = 1; i <= k.rows; ++i)
    for (int j = 1; j <= k.cols; ++j) {
      EXPECT_FLOAT_EQ(k(i, j) - k0(i, j), i == dy && j == dy ? 500.0f : 0.0f) << i << "," << j;
      EXPECT_FLOAT_EQ(m(i, j) - m0(i, j), i == dx && j == dx ? 2.0f : 0.0f) << i << "," << j;
    }
  // A spring given after the numbering, on a DOF without an equation: the
  // numbering is stale (212), and the matrix of the failed command is not
  // kept.
  Analysis b;
  EXPECT_EQ(b.run(twoBeams() + "setdof\npspring 3 z 500.0\n"), 0);
  EXPECT_EQ(b.one("femassembly K"), 1);
  EXPECT_EQ(b.lastCodes(), "  212");
  EXPECT_FALSE(b.matrix("K").exists);
}

// Springs and masses at constraint-set members.  The member moves with its
// master as a rigid body: u = t + w x r (r = member - master), with the
// master's translation t and rotation w in global axes, or its nodal axes
// turned to global (u_global = R u_nodal) when it has its own system.  The
// change a spring k (or mass) in DOF d makes is k g g', g = d u_d / d u_eq.
struct MemberCase {
  const char* what;
  int space;
  std::string model;    // numbered and assembled once as it stands ...
  std::string extra;    // ... and once with these lines before setdof
  double rotation;      // angle of the master's own axes about z (2-D), degrees
};

// One rigid-body follower: a node, its master (0: none), the offset.
struct Follower {
  int node, master;
  double r[3];
};

// Coefficients g(DOF 1..6 of the governing node) of DOF d of a follower.
std::array<double, 7> followerRow(int space, const Follower& f, int d, double rotationDeg) {
  std::array<double, 7> g{};
  if (f.master == 0) {
    g[d] = 1.0;
    return g;
  }
  const double c = std::cos(rotationDeg * M_PI / 180.0), s = std::sin(rotationDeg * M_PI / 180.0);
  for (int j = 1; j <= 6; ++j) {
    double t[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    if (j <= 3) t[j - 1] = 1.0; else w[j - 4] = 1.0;
    if (space == 2) {
      // Nodal axes about z turn the in-plane translations.
      const double tx = c * t[0] - s * t[1], ty = s * t[0] + c * t[1];
      t[0] = tx;
      t[1] = ty;
    }
    const double u[7] = {0,
                         t[0] + w[1] * f.r[2] - w[2] * f.r[1],
                         t[1] + w[2] * f.r[0] - w[0] * f.r[2],
                         t[2] + w[0] * f.r[1] - w[1] * f.r[0],
                         w[0], w[1], w[2]};
    g[j] = u[d];
  }
  return g;
}

TEST(FemAssembly, SpringsAndMassesAtConstraintSetMembersFollowTheRigidOffset) {
  const std::string plane =
      "nodepoint 1 0.0 0.0\nnodepoint 10 0.0 4.0\nnodepoint 2 3.0 5.0\nnodepoint 3 5.0 0.0\n"
      "material 1 2.0E8 0.3 7.85\ngeoproperty 1 0.01 2.0E-4\n"
      "beam2 1 1 1 1 10\nbeam2 2 1 1 1 3\nmptc 10 2\ndbc 1 0.0 0.0\nrbc/z 1 0.0\n";
  const std::string line = "ndspace 1\nnodepoint 1 0.0\nnodepoint 2 2.0\nnodepoint 3 4.0\n";
  const std::string space =
      "ndspace 3\n"
      "nodepoint 1 0.0 0.0 0.0\nnodepoint 10 4.0 0.0 0.0\nnodepoint 2 7.0 1.0 -2.0\n"
      "material 1 2.0E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 2.0E-4 1.0E-4 3.0E-4\n"
      "beam2 1 1 1 1 10\nmptc 10 2\ndbc 1 0.0 0.0 0.0\nrbc 1 0.0 0.0 0.0\n";
  const MemberCase cases[] = {
      {"grounded spring and mass, 2-D", 2, plane, "pspring 2 y 5.0E3\npspring 2 x 700.0\npmass 2 y 2.0\npmass 2 x 1.5\n", 0},
      {"master with its own axes", 2, plane + "rotatexyz 10 0.0 0.0 30.0\n",
       "pspring 2 x 2.0E3\npmass 2 y 3.0\npmass 2 zr 0.5\n", 30},
      {"spring between a member and a free node", 2, plane, "pspring 2 3 x 800.0\n", 0},
      {"rigid body", 2, std::string(plane).replace(plane.find("mptc 10 2"), 9, "rigidbody 10 1 2"),
       "pspring 2 y 5.0E3\npmass 2 x 1.5\n", 0},
      {"3-D offsets in all directions", 3, space,
       "pspring 2 z 700.0\npspring 2 x 300.0\npmass 2 x 2.0\npmass 2 y 2.5\npmass 2 xr 0.4\n", 0},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.what);
    Analysis a, plain;
    ASSERT_EQ(a.run(c.model + c.extra + "setdof\nfemassembly K M\n"), 0) << a.lastCodes();
    ASSERT_EQ(plain.run(c.model + "setdof\nfemassembly K M\n"), 0) << plain.lastCodes();
    const auto k = a.matrix("K"), m = a.matrix("M"), k0 = plain.matrix("K"), m0 = plain.matrix("M");
    ASSERT_EQ(k.v.size(), k0.v.size());
    const int n = k.rows;
    std::vector<double> dk(static_cast<size_t>(n * n), 0.0), dm(dk);
    // The expected change, line by line of the extra text.
    const Follower member{a.node(2), a.node(10), {0, 0, 0}};
    Follower slave = member;
    {
      FeModel md = a.model();
      for (int x = 1; x <= 3; ++x) slave.r[x - 1] = md.nodeXYZ(x, a.node(2)) - md.nodeXYZ(x, a.node(10));
    }
    const Follower free3{a.node(3), 0, {0, 0, 0}};
    auto eqOf = [&](const Follower& f, int j) { return static_cast<int>(a.model().nodeDof(j, f.master ? f.master : f.node)); };
    auto add = [&](std::vector<double>& target, double v, int d, bool toFree) {
      auto g = followerRow(c.space, slave, d, c.rotation);
      std::vector<std::pair<int, double>> terms;
      for (int j = 1; j <= 6; ++j)
        if (std::fabs(g[j]) > 1e-12) terms.emplace_back(eqOf(slave, j), g[j]);
      if (toFree) terms.emplace_back(eqOf(free3, d), -1.0);
      for (auto [ei, gi] : terms)
        for (auto [ej, gj] : terms) {
          ASSERT_GE(ei, 1);
          ASSERT_GE(ej, 1);
          target[static_cast<size_t>((ej - 1) * n + (ei - 1))] += v * gi * gj;
        }
    };
    std::istringstream lines(c.extra);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream w(line);
      std::string cmd, label;
      int node = 0, other = 0;
      double v = 0;
      w >> cmd >> node;
      if (line.find(" 2 3 ") != std::string::npos) w >> other;
      w >> label >> v;
      int d = label[0] - 'x' + 1;
      if (label.size() > 1 && label[1] == 'r') d += 3;
      add(cmd == "pspring" ? dk : dm, v, d, other == 3);
    }
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        const size_t at = static_cast<size_t>((j - 1) * n + (i - 1));
        EXPECT_NEAR(k(i, j) - k0(i, j), dk[at], 1e-6 * std::fabs(k0(i, j)) + 1e-3) << "K " << i << "," << j;
        EXPECT_NEAR(m(i, j) - m0(i, j), dm[at], 1e-6 * std::fabs(m0(i, j)) + 1e-5) << "M " << i << "," << j;
      }
  }
}

TEST(FemAssembly, ASpringAtAMemberMovesTheMastersSolution) {
  // The column 1 -> 10 (L = 4, EI = 4.0E4, EA = 2.0E6) carries the arm 10 -> 2
  // rigidly (3 to the right); a spring k = 5000 in y at 2 resists the
  // rotation of 10 through the arm.  Condensing dy and rz by hand:
  // dx = F / (12EI/L^3 - (6EI/L^2)^2 / Krz), Krz = 4EI/L + 9k - (3k)^2 / (EA/L + k).
  Analysis a;
  ASSERT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 10 0.0 4.0\nnodepoint 2 3.0 4.0\n"
                  "material 1 2.0E8\ngeoproperty 1 0.01 2.0E-4\n"
                  "beam2 1 1 1 1 10\nmptc 10 2\npspring 2 y 5.0E3\n"
                  "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 10 10.0 0.0\n"
                  "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n"),
            0)
      << a.lastCodes();
  const double EI = 4.0e4, EA = 2.0e6, L = 4, k = 5.0e3, F = 10;
  const double krz = 4 * EI / L + 9 * k - (3 * k) * (3 * k) / (EA / L + k);
  const double dx = F / (12 * EI / (L * L * L) - std::pow(6 * EI / (L * L), 2) / krz);
  const auto kaa = a.matrix("Kaa"), u = a.matrix("U");
  const int ex = a.eq(10, 1), ey = a.eq(10, 2), er = a.eq(10, 6);
  EXPECT_NEAR(kaa(ey, er), 3 * k, 1e-2);
  EXPECT_NEAR(kaa(er, er), 4 * EI / L + 9 * k, 1e-2);
  EXPECT_NEAR(u(ex), dx, 1e-5 * dx);
}

// A zero material or section value is reported and the matrices are still
// built: each code is one warning (however many elements share it), the
// command does not fail, and K and M are in the library.
TEST(FemAssemble, ZeroPropertiesWarnAndTheMatricesAreBuilt) {
  const std::string plane = "nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nnodepoint 3 4.0 0.0\n";
  const std::string line = "ndspace 1\nnodepoint 1 0.0\nnodepoint 2 2.0\nnodepoint 3 4.0\n";
  const std::string space =
      "ndspace 3\nnodepoint 1 0.0 0.0 0.0\nnodepoint 2 2.0 0.0 0.0\nnodepoint 3 4.0 0.0 0.0\n"
      "nodepoint 9 0.0 5.0 0.0\n";
  struct Case {
    const char* what;
    std::string model;
    int code;
  };
  const auto two = [](const std::string& element, const std::string& tail = "") {
    return element + " 1 1 1 1 2" + tail + "\n" + element + " 2 1 1 2 3" + tail + "\n";
  };
  const std::vector<Case> cases = {
      {"axial without Area", line + "material 1 2.0E8 0.3 7.85\ngeoproperty 1 0.0\n" + two("axial2"), 5},
      {"axial without E", line + "material 1 0.0 0.3 7.85\ngeoproperty 1 0.01\n" + two("axial2"), 6},
      {"axial without D", line + "material 1 2.0E8\ngeoproperty 1 0.01\n" + two("axial2"), 7},
      {"bar without Area", plane + "material 1 2.0E8 0.3 7.85\ngeoproperty 1 0.0\n" + two("bar2"), 8},
      {"bar without E", plane + "material 1 0.0 0.3 7.85\ngeoproperty 1 0.01\n" + two("bar2"), 9},
      {"bar without D", plane + "material 1 2.0E8\ngeoproperty 1 0.01\n" + two("bar2"), 10},
      {"beam without E", plane + "material 1 0.0 0.3 7.85\ngeoproperty 1 0.01 1.0E-4\n" + two("beam2"), 12},
      {"beam without Iz", plane + "material 1 2.0E8 0.3 7.85\ngeoproperty 1 0.01 0.0\n" + two("beam2"), 13},
      {"beam without Area", plane + "material 1 2.0E8 0.3 7.85\ngeoproperty 1 0.0 1.0E-4\n" + two("beam2"), 14},
      {"space beam without G",
       space + "material 1 2.0E8 0.3 7.85\ngeoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\n" + two("beam2", " 9"), 15},
      {"space beam without Iy",
       space + "material 1 2.0E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 0.0 2.0E-4\n" + two("beam2", " 9"),
       16},
      {"space beam without Jx",
       space + "material 1 2.0E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 1.0E-4 0.0\n" + two("beam2", " 9"),
       17},
      {"beam without D", plane + "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n" + two("beam2"), 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Analysis a;
    ASSERT_EQ(a.run(c.model + "setdof\n"), 0) << a.lastCodes();
    const int warningsBefore = a.s.ctl.warnings;
    EXPECT_EQ(a.one("femassembly K M"), 0) << a.lastCodes();
    EXPECT_TRUE(a.matrix("K").exists);
    EXPECT_TRUE(a.matrix("M").exists);
    const std::string line = " WARNING: error " + std::to_string(c.code) + "\n";
    const std::string prt = a.t.printFile();
    const size_t at = prt.find(line);
    EXPECT_NE(at, std::string::npos) << prt;
    EXPECT_EQ(prt.find(line, at + 1), std::string::npos) << "told twice";
    EXPECT_GT(a.s.ctl.warnings, warningsBefore);
    EXPECT_EQ(a.s.ctl.errorMenus, 0);
  }
}

// A bar in the grid space has no matrices (code 11, which sits among the
// zero-property codes): the assembly fails, it does not pass with a warning.
// Only a model file can hold one, as the element command refuses it; the
// model block is changed here as such a file would load it.
TEST(FemAssemble, ABarInTheGridSpaceFailsTheAssembly) {
  Analysis a;
  ASSERT_EQ(a.run("ndspace 4\nnodepoint 1 0.0 0.0 0.0\nnodepoint 2 2.0 0.0 0.0\nnodepoint 3 4.0 0.0 0.0\n"
                  "material 1 2.0E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\n"
                  "beam2 1 1 1 1 2\nbeam2 2 1 1 2 3\nsetdof\n"),
            0)
      << a.lastCodes();
  a.model().elemType(1) = static_cast<int8_t>(etype::kBar2);
  EXPECT_EQ(a.one("femassembly K"), 1);
  EXPECT_NE(a.lastCodes().find("11"), std::string::npos) << a.lastCodes();
  EXPECT_EQ(a.t.printFile().find(" WARNING: error 11"), std::string::npos);
}

// A model with nothing to number, before any element or after ndspace has
// discarded it: setdof warns, and femassembly says why it cannot make K
// (26) instead of leaving the user with a bad matrix size.
TEST(Setdof, AnEmptyModelIsToldAndNotAssembled) {
  for (const char* model : {"nodepoint 1 0.0 0.0\n",
                            "nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01\n"
                            "bar2 1 1 1 1 2\nndspace 3\n"}) {
    SCOPED_TRACE(model);
    Analysis a;
    ASSERT_EQ(a.run(model), 0) << a.lastCodes();
    const int warnings = a.s.ctl.warnings;
    EXPECT_EQ(a.one("setdof"), 0);
    EXPECT_EQ(a.s.ctl.warnings, warnings + 1);
    EXPECT_NE(a.t.printFile().find("setdof: the model has no degrees of freedom"), std::string::npos);
    EXPECT_EQ(a.one("femassembly K"), 1);
    EXPECT_NE(a.lastCodes().find("26"), std::string::npos) << a.lastCodes();
    EXPECT_NE(a.t.printFile().find(" femassembly: the model has no degrees of freedom (setdof numbered none)"),
              std::string::npos);
    EXPECT_FALSE(a.matrix("K").exists);
  }
}

// A node that only a load names was never defined: setdof names it and says
// its loads are not applied (it is no "defined but not used" node), and
// setbc names it beside its code 116.  The tip load still acts alone.
TEST(Setdof, ALoadedNodeNeverDefinedIsNamed) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -10.0\nf 4 0.0 -5.0\nsetdof\n"), 0);
  const std::string prt = a.t.printFile();
  EXPECT_NE(prt.find(" WARNING: Nodepoint 4 was never defined (nodepoint 4 X Y ...): its loads (f,"), std::string::npos)
      << prt;
  EXPECT_EQ(prt.find("Nodepoints defined but not used"), std::string::npos);
  EXPECT_EQ(a.run("femassembly/P K\nsetbc U F\n"), 0);
  EXPECT_TRUE(a.printed(" Nodepoint 4 has no equations (never defined): its loads are not applied\n"));
  EXPECT_TRUE(a.printed(" WARNING: error 116"));
  // F holds the tip load only: -10 at node 3's dy (equation 5).
  const auto f = a.matrix("F");
  ASSERT_TRUE(f.exists);
  float sum = 0.0f;
  for (float v : f.v) sum += v;
  EXPECT_FLOAT_EQ(sum, -10.0f);
  EXPECT_FLOAT_EQ(f(a.eq(3, 2)), -10.0f);
}

}  // namespace
}  // namespace velor
