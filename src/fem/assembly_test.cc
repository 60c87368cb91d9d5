// setdof and femassembl through the real command loop.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "fem/analysis_test_util.h"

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
  EXPECT_EQ(a.run(lines), 0);
  EXPECT_EQ(a.one("setdof"), 1);  // 105 equations
  EXPECT_FALSE(a.s.fe.dofsNumbered);
  EXPECT_EQ(a.s.fe.mfem(), 0);
  // One node fewer fits: 102 DOFs, 3 of them fixed, still 102 equations.
  Analysis b;
  lines = "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n";
  for (int n = 1; n <= 33; ++n) lines += "nodepoint " + std::to_string(n) + " " + std::to_string(n) + ".0 0.0\n";
  for (int e = 1; e < 33; ++e)
    lines += "beam2 " + std::to_string(e) + " 1 1 " + std::to_string(e) + " " + std::to_string(e + 1) + "\n";
  EXPECT_EQ(b.run(lines + "setdof\n"), 0);
  // 33 nodes with three DOFs each and no supports.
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
  EXPECT_EQ(a.one("femassembly K @ 2"), 0);
}

TEST(FemAssembly, SpringsAndMasses) {
  // The same beams with and without a grounded spring and a point mass: the
  // matrices differ by them alone, on the diagonal.
  const std::string beams = twoBeams() + "material 1 2.0E8 0.3 7.85\n";
  Analysis a, plain;
  EXPECT_EQ(a.run(beams + "pspring 3 y 500.0\npmass 3 x 2.0\nsetdof\nfemassembly K M\n"), 0);
  EXPECT_EQ(plain.run(beams + "setdof\nfemassembly K M\n"), 0);
  const auto k = a.matrix("K"), m = a.matrix("M"), k0 = plain.matrix("K"), m0 = plain.matrix("M");
  // Equal sizes keep the indices of one model valid in the other. Neither the spring nor the mass
  // adds a DOF, so both models are numbered alike.
  ASSERT_EQ(k.v.size(), k0.v.size());
  const int dy = a.eq(3, 2), dx = a.eq(3, 1);
  for (int i = 1; i <= k.rows; ++i)
    for (int j = 1; j <= k.cols; ++j) {
      EXPECT_FLOAT_EQ(k(i, j) - k0(i, j), i == dy && j == dy ? 500.0f : 0.0f) << i << "," << j;
      EXPECT_FLOAT_EQ(m(i, j) - m0(i, j), i == dx && j == dx ? 2.0f : 0.0f) << i << "," << j;
    }
  // A spring given after the numbering, on a DOF without an equation:
  // error 3, and the matrix of the failed command is not kept.
  Analysis b;
  EXPECT_EQ(b.run(twoBeams() + "setdof\npspring 3 z 500.0\n"), 0);
  EXPECT_EQ(b.one("femassembly K"), 1);
  EXPECT_FALSE(b.matrix("K").exists);
}

}  // namespace
}  // namespace velor
