// The model reset family, femprint, and the user-matrix element commands.
#include "fem/model_reset.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "fem/analysis_test_util.h"

namespace velor {
namespace {

using analysistest::Analysis;
using analysistest::twoBeams;

// One session goes from 2-D to grid, through a refused value, then to 3-D and back to 2-D, so each
// expected message depends on the space left by the step before.
TEST(ModelReset, NdspaceShowsChangesAndKeepsTheSpaceOnAnError) {
  Analysis a;
  EXPECT_EQ(a.one("ndspace"), 0);
  // The I3 field right-justifies the number in three columns, which is why two blanks stand before
  // the 2 here and in the messages below.
  EXPECT_NE(a.t.transcript().find(" nDspace: Computational Space is  2-D"), std::string::npos);
  EXPECT_EQ(a.run(twoBeams() + "setdof\nfemassembly K\nndspace grid\n"), 0);
  EXPECT_TRUE(a.printed(" Change from  2-D space to Grid space.\n"));
  EXPECT_EQ(a.s.fe.ndspace(), 4);
  EXPECT_EQ(a.s.fe.nodeCount(), 0);
  EXPECT_FALSE(a.matrix("K").exists);  // assembled matrices go with the model
  // 7 lies outside 1 to 4, so the command returns before it prints, deletes or stores anything and
  // the grid code 4 remains.
  EXPECT_EQ(a.one("ndspace 7"), 1);
  EXPECT_EQ(a.s.fe.ndspace(), 4);
  EXPECT_EQ(a.run("ndspace 3\n"), 0);
  EXPECT_TRUE(a.printed(" Change Grid space to  3-D space.\n"));
  EXPECT_EQ(a.run("ndspace 2\n"), 0);
  EXPECT_TRUE(a.printed(" Change from  3-D space to  2-D space.\n"));
  // The next model starts empty and works.
  EXPECT_EQ(a.run(twoBeams() + "setdof\n"), 0);
  // Three nodes with three directions each (dx, dy, rz) in 2-D give 9 equations.
  EXPECT_EQ(a.s.fe.mfem(), 9);
}

TEST(ModelReset, NdspaceAnswerIsPrintedAndTheSameSpaceDiscardsTheModel) {
  // A command-file run keeps the answer of the plain ndspace in the print
  // file as well as on the screen.
  Analysis a;
  EXPECT_EQ(a.one("ndspace"), 0);
  EXPECT_TRUE(a.printed(" nDspace: Computational Space is  2-D\n"));
  // The space in use named again discards the model and the matrices made
  // from it, as any change does.  For each spelling of each space.
  const std::string bar3d = "nodepoint 1 0.0 0.0 0.0\nnodepoint 2 2.0 1.0 0.5\nmaterial 1 2.0E8\n"
                            "geoproperty 1 0.01\nbar2 1 1 1 1 2\n";
  const std::string grid = "nodepoint 1 0.0 0.0 0.0\nnodepoint 2 2.0 0.0 0.0\nmaterial 1 2.0E8 0.25 0.0 0.0 8.0E7\n"
                           "geoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\nbeam2 1 1 1 1 2\n";
  struct Case {
    std::string model;
    const char* again;
    int space;
    const char* line;
  } cases[] = {{twoBeams(), "ndspace 2", 2, " Change from  2-D space to  2-D space.\n"},
               {"ndspace 3\n" + bar3d, "ndspace 3", 3, " Change from  3-D space to  3-D space.\n"},
               {"ndspace grid\n" + grid, "ndspace grid", 4, " Change from  4-D space to Grid space.\n"},
               {"ndspace grid\n" + grid, "ndspace 4", 4, " Change from  4-D space to Grid space.\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.again);
    Analysis b;
    EXPECT_EQ(b.run(c.model + "setdof\nfemassembly K\n"), 0);
    ASSERT_GT(b.s.fe.nodeCount(), 0);
    const std::string before = b.t.printFile();
    EXPECT_EQ(b.one(c.again), 0);
    const std::string added = b.t.printFile().substr(before.size());
    EXPECT_NE(added.find(c.line), std::string::npos) << added;
    EXPECT_EQ(b.s.fe.ndspace(), c.space);
    EXPECT_EQ(b.s.fe.nodeCount(), 0);
    EXPECT_EQ(b.s.fe.elemCount(), 0);
    EXPECT_FALSE(b.s.fe.dofsNumbered);
    EXPECT_FALSE(b.matrix("K").exists);
  }
  // A file that starts its second model with ndspace gets that model alone:
  // the first one's nodes and elements are not merged into it.
  Analysis d;
  EXPECT_EQ(d.run("ndspace 2\n" + twoBeams() + "ndspace 2\n"
                  "nodepoint 7 0.0 0.0\nnodepoint 8 3.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
                  "beam2 1 1 1 7 8\nsetdof\n"),
            0);
  EXPECT_EQ(d.s.fe.nodeCount(), 2);
  EXPECT_EQ(d.s.fe.mfem(), 6);
  EXPECT_FALSE(d.printed("Nodepoints defined but not used"));
}

// The set-up fixes node 1, loads a node and an element, and lets setbc make U and F, so that both
// table resets and the matrix deletion have something to remove.
TEST(ModelReset, NewforceAndNewbc) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nf 3 0.0 -1.0\nef 1 2 0.0 1.0\nsetdof\nsetbc U F\n"), 0);
  EXPECT_EQ(a.run("newforce\n"), 0);
  EXPECT_EQ(a.s.fe.loadCount(), 0);
  EXPECT_EQ(a.s.fe.elemLoadCount(), 0);
  EXPECT_FALSE(a.s.fe.vectorsSet);
  // Without a slash newforce leaves the matrices alone, so F still exists although the loads it
  // was made from are gone.
  EXPECT_TRUE(a.matrix("F").exists);
  EXPECT_EQ(a.run("newforce/d\n"), 0);
  EXPECT_FALSE(a.matrix("F").exists);  // attribute 4 deleted
  EXPECT_TRUE(a.matrix("U").exists);   // attribute 2 kept
  EXPECT_EQ(a.run("newbc\n"), 0);
  EXPECT_EQ(a.s.fe.bcCount(), 0);
  EXPECT_FALSE(a.s.fe.dofsNumbered);
  // The elements share the block with the boundary conditions, so this shows that newbc cleared
  // only its own tables.
  EXPECT_EQ(a.s.fe.elemCount(), 2);
  EXPECT_EQ(a.run("setdof\n"), 0);
  // With node 1 released nothing is constrained, and all 3 x 3 = 9 equations are free.
  EXPECT_EQ(a.s.fe.nfem(), 9);
}

// The steps build on one another: a refused list is checked against the order left by the list
// before it.
TEST(ModelReset, OrderdofForms) {
  Analysis a;
  EXPECT_EQ(a.run("orderdof/r\n"), 0);
  EXPECT_TRUE(a.s.fe.directionFirst);
  // The reversed order puts 7 - k at place k, so place 1 holds 6. The second half repeats the
  // first, so place 12, the copy of place 6, holds 1.
  EXPECT_EQ(a.s.fe.dofOrder[1], 6);
  EXPECT_EQ(a.s.fe.dofOrder[12], 1);
  EXPECT_EQ(a.run("orderdof 3 2 1 6 5 4\n"), 0);
  EXPECT_EQ(a.s.fe.dofOrder[1], 3);
  EXPECT_EQ(a.s.fe.dofOrder[7], 3);
  // The bad value stands last, after five good ones have passed the loop. These five equal the
  // stored ones, so place 6, still 4 rather than 9, is the one that tells whether anything was
  // written.
  EXPECT_EQ(a.one("orderdof 3 2 1 6 5 9"), 1);
  EXPECT_EQ(a.s.fe.dofOrder[6], 4);  // unchanged
  // The command fails, yet the good names are stored. The unknown word takes no place, so rz moves
  // up to place 3 with code 6, and the list of three is still copied to place 7 onwards.
  EXPECT_EQ(a.one("orderdof dy dx qq rz"), 1);  // qq skipped
  EXPECT_EQ(a.s.fe.dofOrder[1], 2);
  EXPECT_EQ(a.s.fe.dofOrder[2], 1);
  EXPECT_EQ(a.s.fe.dofOrder[3], 6);
  EXPECT_EQ(a.s.fe.dofOrder[7], 2);
}

TEST(ModelReset, ResetvelorEmptiesEverything) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "define A (3,3) 1.0\nndspace 3\nnodepoint 1 1.0 1.0 1.0\norderdof 6 2 1 3 4 5\nresetvelor\n"), 0);
  EXPECT_EQ(a.s.lib.matCount, 0);
  EXPECT_EQ(a.s.lib.recsInUse, 0);
  std::string why;
  EXPECT_TRUE(libraryConsistent(a.s.lib, &why)) << why;
  EXPECT_EQ(a.s.fe.ndspace(), 2);
  EXPECT_EQ(a.s.fe.nodeCount(), 0);
  // Matrices and models work again afterwards; the DOF order of orderdof
  // is kept and numbers the next model (rz of nodes 1, 2, 3 first).
  EXPECT_TRUE(a.s.fe.directionFirst);
  EXPECT_EQ(a.run("define B (2,2) 2.0\n" + twoBeams() + "setdof\nfemassembly K\n"), 0);
  EXPECT_TRUE(a.matrix("K").exists);
  EXPECT_FLOAT_EQ(a.matrix("B")(2, 2), 2.0f);
  for (int node = 1; node <= 3; ++node) {
    EXPECT_EQ(a.eq(node, 6), node);
    EXPECT_EQ(a.eq(node, 2), 3 + node);
    EXPECT_EQ(a.eq(node, 1), 6 + node);
  }
}

// Calls clearModel directly instead of going through a command, because ndspace and resetvelor
// also drop the block whose contents are to be inspected here.
TEST(ModelReset, ClearingTheModelClearsExactlyTheNumberTables) {
  // The four user-number tables and the maps go; the tables around them
  // (type codes, use counts, coordinates) are not touched.
  Analysis a;
  EXPECT_EQ(a.run(twoBeams()), 0);
  FeModel m = a.model();
  ASSERT_EQ(m.nodeNumber(3), 3);
  const int8_t type = m.elemType(1), defined = m.nodeDefCount(1), matDefined = m.matDefCount(1);
  const float x = m.nodeXYZ(1, 3);
  // The saved values must be nonzero, or a table wiped by mistake would look the same as one left
  // alone.
  ASSERT_TRUE(type != 0 && defined != 0 && matDefined != 0 && x != 0.0f);
  clearModel(a.s);
  // The whole capacity is checked, not just the entries twoBeams filled, since the tables are
  // cleared in full.
  for (int i = 1; i <= blk::kMaxEntries; ++i) {
    EXPECT_EQ(m.elemNumber(i), 0) << i;
    EXPECT_EQ(m.nodeNumber(i), 0) << i;
    EXPECT_EQ(m.matNumber(i), 0) << i;
    EXPECT_EQ(m.geoNumber(i), 0) << i;
  }
  // User number 3 was in use before the clear, so its map entry must now read 0.
  EXPECT_EQ(m.map(blk::MapKind::Nodepoint, 3), 0);
  EXPECT_EQ(m.elemType(1), type);
  EXPECT_EQ(m.nodeDefCount(1), defined);
  EXPECT_EQ(m.matDefCount(1), matDefined);
  EXPECT_EQ(m.nodeXYZ(1, 3), x);
  EXPECT_EQ(a.s.fe.nodeCount(), 0);
  EXPECT_EQ(a.s.fe.elemCount(), 0);
}

TEST(FemPrint, SectionsKeysAndFields) {
  Analysis a;
  // Beam 2 refers to node 3, which is left undefined, and the material gives only E and G. Both
  // gaps are deliberate, as the report has to show them.
  EXPECT_EQ(a.run("nodepoint 1 0.0 0.0\nnodepoint 2 2.0 0.0\nmaterial 1 E 2.0E8 G 8.0E7\n"
                  "geoproperty 1 0.01 1.0E-4\nbeam2 1 1 1 1 2\nbeam2 2 1 1 2 3\n"
                  "dbc 1 0.0 0.0\nrbc/z 1 0.0\npmass 2 x 1.5\n"),
            0);
  EXPECT_EQ(a.run("femprint\n"), 0);
  // rfind locates the last echo of the command, so the searches see only the output of this run
  // and not the echoed input before it.
  const std::string all = a.t.printFile().substr(a.t.printFile().rfind(" femprint\n"));
  EXPECT_NE(all.find(" Beam2    2      1      1     2   3\n"), std::string::npos) << all;
  EXPECT_NE(all.find("    3  Nodepoint used but not defined.\n"), std::string::npos) << all;
  EXPECT_NE(all.find("    E  ..  ..  ..\n"), std::string::npos) << all;
  EXPECT_NE(all.find("    G  ..  ..  ..\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  Npt   pt_M/dir x"), std::string::npos);
  // dx, dy and rz of node 1 are prescribed as zero; the wide gap stands for the directions between
  // them, which have no value and must print blank, not 0.
  EXPECT_NE(all.find("   1   0.0000E+00 0.0000E+00                                  0.0000E+00\n"),
            std::string::npos)
      << all;
  // The report ends with its blank line.
  EXPECT_NE(all.find("0.0000E+00\n\n End-of-File"), std::string::npos) << all;
  EXPECT_EQ(all.find(" Node    Force"), std::string::npos);  // no loads, no header
  // After setdof: free numbers plain, constrained ones with leading zeros.
  EXPECT_EQ(a.run("nodepoint 3 4.0 0.0\nsetdof\nfemprint NODE Mat\n"), 0);
  const std::string sel = a.t.printFile().substr(a.t.printFile().rfind(" femprint NODE Mat\n"));
  // Nodes 2 and 3 take the free equations 1 to 6, which leaves 7, 8 and 9 for the constrained dx,
  // dy and rz of node 1.
  EXPECT_NE(sel.find("    1      0.0000      0.0000      0.0000   0007 0008                0009\n"),
            std::string::npos)
      << sel;
  EXPECT_NE(sel.find(" Material\n"), std::string::npos);
  EXPECT_EQ(sel.find("Element  #"), std::string::npos);
  EXPECT_EQ(sel.find("Geometrical"), std::string::npos);
  EXPECT_EQ(a.run("femprint pm\n"), 0);
  const std::string pm = a.t.printFile().substr(a.t.printFile().rfind(" femprint pm\n"));
  EXPECT_NE(pm.find("    2  1.50000E+00"), std::string::npos) << pm;
  EXPECT_EQ(pm.find("NodePoint"), std::string::npos);
}

// Each refused command is followed by counts that must stay put, so a refusal may not leave a
// half-made element or new nodes behind.
TEST(UserElements, DefinitionAndRefusals) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "_ 10 2#1100010 1 2\n"), 0);
  EXPECT_EQ(a.s.fe.userCount(), 1);
  EXPECT_EQ(a.one("_ 1000 2#1 1"), 1);     // 46
  EXPECT_EQ(a.one("_ 1 2#1 1"), 1);        // 47: element 1 exists
  EXPECT_EQ(a.one("_ 11 5 1"), 1);         // 48: no bit pattern
  EXPECT_EQ(a.one("_ 12 2#1100000 1 2 3 4 5 6 7 8 9 10 11"), 1);  // 215
  EXPECT_EQ(a.s.fe.userCount(), 1);
  // One refused command names nodes up to 11, so a count still at 3 shows that none of them was
  // created.
  EXPECT_EQ(a.s.fe.nodeCount(), 3);        // nothing added by the refusals
  // Defined again: the node places are replaced.
  EXPECT_EQ(a.run("_ 10 2#1100000 3\n"), 0);
  EXPECT_EQ(a.s.fe.userCount(), 1);
  FeModel m = a.model();
  EXPECT_EQ(m.userNode(1, 1), a.node(3));
  // This place held node 2 from the first definition, so 0 shows that the shorter list also
  // cleared what it did not overwrite.
  EXPECT_EQ(m.userNode(2, 1), 0);
}

// S is deliberately not symmetric, with S(1,2) = 2 and S(2,1) = 5, so swapped rows and columns
// would show up in the sums.
TEST(UserElements, AddfemWindowsAndChecks) {
  Analysis a;
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\n_ 10 2#1100000 1 3\nsetdof\n"
                  "define S (4,4)\nread S\n 1 1 1.0 2.0 3.0 4.0\n 2 1 5.0 6.0 7.0 8.0\n"
                  " 3 1 9.0 10.0 11.0 12.0\n 4 1 13.0 14.0 15.0 16.0\nend\n"
                  "_addfem S G 10 10\n_addfem/ab S Gab 10\n"),
            0);
  const auto g = a.matrix("G"), gab = a.matrix("Gab");
  ASSERT_EQ(g.rows, 9);
  // Gab takes free rows and constrained columns: six free equations by the three of node 1.
  ASSERT_EQ(gab.rows, 6);
  ASSERT_EQ(gab.cols, 3);
  // DOF list: dx1 dy1 dx3 dy3; node 1 is constrained (7, 8), node 3 free.
  const int e[4] = {a.eq(1, 1), a.eq(1, 2), a.eq(3, 1), a.eq(3, 2)};
  const float s[4][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};  // s[col][row]
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      EXPECT_FLOAT_EQ(g(e[r], e[c]), 2 * s[c][r]);  // listed twice, added twice
      if (e[r] <= 6 && e[c] > 6) {
        // Constrained columns start after the six free ones. For example S(3,1) = 9 couples dx of
        // node 3 with dx of node 1, equation 7, and lands in column 7 - 6 = 1.
        EXPECT_FLOAT_EQ(gab(e[r], e[c] - 6), s[c][r]);
      }
    }
  EXPECT_EQ(a.one("_addfem S Gab 10"), 1);      // 216: Gab is 6 x 3
  EXPECT_EQ(a.one("_addfem/a S H 10"), 1);      // 134: one letter
  EXPECT_EQ(a.run("define T (3,3)\n"), 0);
  // Element 10 has two directions at two nodes, four DOFs, so a 3 x 3 matrix cannot fit it.
  EXPECT_EQ(a.one("_addfem T H 10"), 1);        // 217
  EXPECT_FALSE(a.matrix("H").exists);
  EXPECT_EQ(a.one("_addfem S H 99"), 1);        // 133 skipped, reported
  EXPECT_EQ(a.one("_addfem Q H 10"), 1);        // 2
}

TEST(UserElements, RevisefemSortsWithinTheBlocks) {
  Analysis a;
  // K is duplicated before it is factorised and reordered, so K0 keeps the values in the old
  // numbering for the comparison below.
  EXPECT_EQ(a.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\nfemassembly K\nduplicate K K0\n"
                  "decomposit K\nrevisefem K\n"),
            0);
  const auto k = a.matrix("K"), k0 = a.matrix("K0");
  const int nf = a.s.fe.nfem();
  for (int i = 2; i <= nf; ++i) EXPECT_LE(std::fabs(k(i - 1, i - 1)), std::fabs(k(i, i)));
  // Starting at nf + 2 leaves out the pair across the block border, whose diagonals need not be in
  // order: with nf = 6 the first pair compared is 7 and 8.
  for (int i = nf + 2; i <= 9; ++i) EXPECT_LE(std::fabs(k(i - 1, i - 1)), std::fabs(k(i, i)));
  // The model's numbers follow: K(new e, new f) is K0(old e, old f).
  Analysis b;
  // The same model is numbered but not revised, so b gives the old equation numbers while a gives
  // the new ones.
  EXPECT_EQ(b.run(twoBeams() + "dbc 1 0.0 0.0\nrbc/z 1 0.0\nsetdof\n"), 0);
  for (int n = 1; n <= 3; ++n)
    for (int d1 : {1, 2, 6})
      for (int d2 : {1, 2, 6}) EXPECT_FLOAT_EQ(k(a.eq(n, d1), a.eq(3, d2)), k0(b.eq(n, d1), b.eq(3, d2)));
  EXPECT_FALSE(a.matrix(std::string("K") + kMarker).exists);  // the old factorisation is gone
  EXPECT_FALSE(a.s.fe.vectorsSet);
  // Already ascending: nothing moves.  Not square: 105.
  EXPECT_EQ(a.run("revisefem K\n"), 0);
  EXPECT_EQ(a.matrix("K").v, k.v);
  EXPECT_EQ(a.run("define R (3,2)\n"), 0);
  EXPECT_EQ(a.one("revisefem R"), 1);
}

}  // namespace
}  // namespace velor
