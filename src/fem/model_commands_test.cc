/*
 * Feeds text command lines to a test session and checks what the finite element model holds
 * afterwards, together with the error codes and print file text each line produced. Every test
 * builds its own session through the fixture, so tables start empty and the space is fixed before
 * the first command. Command lines go in through the fixture's runner, the codes come back out of
 * the print file, and the stored tables are read through the model accessor. Users' numbers and
 * table indices differ throughout: entries are indexed from 1 in order of first mention, so
 * expected indices depend on the order of the commands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_harness.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"

namespace velor {
namespace {

using testing::TestSession;

// A session for the model commands, in the given space.
struct Model {
  TestSession t;
  // The space must be set before the first command, because it decides which coordinates,
  // directions and element types the commands accept.
  explicit Model(int space = 2) { t.s.fe.ndspace() = static_cast<int16_t>(space); }
  FeModel m() { return FeModel(t.s); }
  FeState& fe() { return t.s.fe; }

  // Runs one command line; returns the codes its error menu listed (and
  // keeps those it reported as warnings in `warned`).
  std::vector<int> run(const std::string& line) {
    // The print file keeps growing over the session, so the size before the command marks where
    // its own output begins.
    const size_t before = t.printFile().size();
    t.one(line + "\n");
    std::string out = t.printFile().substr(before);
    warned.clear();
    const std::string lead = " WARNING: error ";
    // Searching again from w + 1 finds each later warning. atoi stops at the first character that
    // is not a digit, so the text after the code does no harm.
    for (size_t w = out.find(lead); w != std::string::npos; w = out.find(lead, w + 1))
      warned.push_back(std::atoi(out.c_str() + w + lead.size()));
    std::vector<int> codes;
    // Without an error menu the result is an empty list, which is how callers recognise success.
    // Warnings do not count here.
    size_t p = out.find("Error_Code =");
    if (p == std::string::npos) return codes;
    // The 12 skips the length of "Error_Code =", and the slice ends at the line break, so digits
    // on later lines are not taken for codes. Reading stops at the first word that is not an
    // integer.
    std::istringstream in(out.substr(p + 12, out.find('\n', p) - p - 12));
    for (int c; in >> c;) codes.push_back(c);
    return codes;
  }
  // Runs lines that must all succeed.
  void ok(std::initializer_list<const char*> lines) {
    // A line that only warns passes here, since run returns menu codes alone. The failing line is
    // added to the message because the loop carries on after a failure.
    for (const char* l : lines) EXPECT_EQ(run(l), std::vector<int>{}) << l;
  }
  // Holds the warnings of the latest run only; read it before running another line.
  std::vector<int> warned;
  // Turns a user's node number into its table index, 0 when the node is not in the table.
  int node(int number) { return nodeIndexOf(t.s, number); }
  void expectConsistent() {
    std::string why;
    EXPECT_TRUE(feModelConsistent(t.s, &why)) << why;
  }
};

using Codes = std::vector<int>;

// Node numbers 1000 and 1001 lie on either side of the upper limit, and 0 is below the lower one.
// Too few coordinates give 91 in the plane and in three dimensions, while in one dimension a
// missing coordinate is just a warning.
TEST(ModelCommands, NodepointFormsAndErrors) {
  struct Case {
    int space;
    const char* line;
    Codes codes;
    float x, y, z;
    Codes warned = {};
  } cases[] = {
      {2, "nodepoint 3 1.0 2.0", {}, 1, 2, 0},
      {2, "nodepoint 3 1.0", {91}, 0, 0, 0},
      {3, "nodepoint 3 1.0 2.0 3.0", {}, 1, 2, 3},
      {3, "nodepoint 3 1.0 2.0", {91}, 0, 0, 0},
      {4, "nodepoint 3 1.0 2.0 3.0", {}, 1, 2, 3},
      {1, "nodepoint 3 4.5", {}, 4.5f, 0, 0},
      {1, "nodepoint 3", {}, 0, 0, 0, {90}},  // reported, and the node stored
      {2, "nodepoint 3 y 2.0 x 1.0", {}, 1, 2, 0},
      {2, "nodepoint 1000 1.0 2.0", {}, 1, 2, 0},
      {2, "nodepoint 1001 1.0 2.0", {55}, 0, 0, 0},
      {2, "nodepoint 0 1.0 2.0", {55}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Model md(c.space);
    EXPECT_EQ(md.run(c.line), c.codes);
    EXPECT_EQ(md.warned, c.warned);
    // A refused line must leave no node at all; an accepted one is read back at index 1 whatever
    // its number, since the session held none before.
    int n = md.fe().nodeCount() ? 1 : 0;
    if (c.codes.empty()) {
      ASSERT_EQ(n, 1);
      EXPECT_EQ(md.m().nodeDefCount(1), 1);
      EXPECT_FLOAT_EQ(md.m().nodeXYZ(1, 1), c.x);
      EXPECT_FLOAT_EQ(md.m().nodeXYZ(2, 1), c.y);
      EXPECT_FLOAT_EQ(md.m().nodeXYZ(3, 1), c.z);
    } else {
      EXPECT_EQ(n, 0);
    }
    md.expectConsistent();
  }
}

TEST(ModelCommands, NodepointsByFirstMentionAndTheTableLimit) {
  Model md(2);
  // Numbers 10, 5 and 7 take indices 1, 2 and 3. The second line for 5 keeps index 2, overwrites x
  // with 2.5 and raises its definition count to 2.
  md.ok({"nodepoint 10 1.0 1.0", "nodepoint 5 2.0 2.0", "nodepoint 7 3.0 3.0", "nodepoint 5 2.5 2.0"});
  EXPECT_EQ(md.node(10), 1);
  EXPECT_EQ(md.node(5), 2);
  EXPECT_EQ(md.node(7), 3);
  EXPECT_EQ(md.m().nodeDefCount(2), 2);
  EXPECT_FLOAT_EQ(md.m().nodeXYZ(1, 2), 2.5f);
  // Only x given by label: y keeps its value.
  md.ok({"nodepoint 5 x 9.0 0.0"});
  EXPECT_FLOAT_EQ(md.m().nodeXYZ(1, 2), 9.0f);
  // The trailing 0.0 on the line has no label of its own and does not reach y.
  EXPECT_FLOAT_EQ(md.m().nodeXYZ(2, 2), 2.0f);
  std::string lines;
  // Numbers 100 to 160 are 61 new nodes; with the three above they fill the table to exactly 64.
  for (int n = 100; n < 161; ++n) lines += "nodepoint " + std::to_string(n) + " 1.0 1.0\n";
  md.t.run(lines);
  EXPECT_EQ(md.fe().nodeCount(), 64);
  // A full table refuses just new numbers: 500 would need a 65th entry, while 7 already has one
  // and can be redefined.
  EXPECT_EQ(md.run("nodepoint 500 1.0 1.0"), Codes{56});
  EXPECT_EQ(md.run("nodepoint 7 4.0 4.0"), Codes{});
  md.expectConsistent();
}

TEST(ModelCommands, MaterialAndGeometricProperty) {
  Model md;
  md.ok({"material 2 E 2.0E11 D 7850.0"});
  // Material number 2 was mentioned first, so it sits at index 1, and material 1 defined later
  // gets index 2.
  int i = 1;
  EXPECT_FLOAT_EQ(md.m().matProp(prop::kE, i), 2.0e11f);
  EXPECT_FLOAT_EQ(md.m().matProp(prop::kD, i), 7850.0f);
  EXPECT_EQ(md.m().matProp(prop::kPr, i), 0.0f);
  EXPECT_EQ(md.m().matProp(prop::kG, i), 0.0f);
  // The mask records which properties were given: 0x40 for E and 0x10 for D.
  EXPECT_EQ(md.m().matGiven(i), 0x40 | 0x10);
  md.ok({"material 1 1.0 0.3 2.0 0.0 5.0"});
  // Five values were typed but only four bits are set: the fourth, 0.0, is not flagged as given.
  EXPECT_EQ(md.m().matGiven(2), 0x40 | 0x20 | 0x10 | 0x04);
  EXPECT_FLOAT_EQ(md.m().matProp(prop::kG, 2), 5.0f);
  // A label without its own value repeats the previous one; "n" is Pr.
  md.ok({"material 3 e 7.0 n 0.25 g"});
  EXPECT_FLOAT_EQ(md.m().matProp(prop::kG, 3), 0.25f);
  EXPECT_FLOAT_EQ(md.m().matProp(prop::kE, 3), 7.0f);
  EXPECT_FLOAT_EQ(md.m().matProp(prop::kPr, 3), 0.25f);
  // No value: reported at once as a warning, and the material is stored.
  EXPECT_EQ(md.run("material 4"), Codes{});
  EXPECT_EQ(md.warned, Codes{69});
  EXPECT_EQ(md.m().matDefCount(4), 1);
  EXPECT_EQ(md.run("material 1001 1.0"), Codes{53});

  md.ok({"geoproperty 1 10.0 200.0"});
  // Two values without labels go to Area and Iz, not to the first two storage slots; the untouched
  // Jx reads as zero.
  EXPECT_FLOAT_EQ(md.m().geoProp(prop::kArea, 1), 10.0f);
  EXPECT_FLOAT_EQ(md.m().geoProp(prop::kIz, 1), 200.0f);
  EXPECT_EQ(md.m().geoProp(prop::kJx, 1), 0.0f);
  EXPECT_EQ(md.m().geoGiven(1), 0x40 | 0x08);
  md.ok({"geoproperty 2 iz 5.0 as 2.0 j 3.0 a 1.5 w 0.5 iy 4.0"});
  // Slot 0 is unused so that p can be the property index itself. Storage order is Area, Jx, Iy,
  // Iz, As, Warp, whatever the order of the labels on the line.
  const float expected[7] = {0, 1.5f, 3.0f, 4.0f, 5.0f, 2.0f, 0.5f};
  for (int p = 1; p <= 6; ++p) EXPECT_FLOAT_EQ(md.m().geoProp(p, 2), expected[p]) << p;
  // Property p has bit 0x80 >> p, so Area is 0x40, Iz is 0x08, and all six together make 0x7E.
  EXPECT_EQ(md.m().geoGiven(2), 0x7E);
  md.ok({"geoproperty 3 1.0 2.0 3.0 4.0 5.0 6.0"});
  // Typed order differs from storage order: the second value, 2.0, is Iz and lands in slot 4, and
  // the fourth, 4.0, is Jx and lands in slot 2.
  const float positional[7] = {0, 1.0f, 4.0f, 3.0f, 2.0f, 5.0f, 6.0f};  // typed Area Iz Iy Jx As Warp
  for (int p = 1; p <= 6; ++p) EXPECT_FLOAT_EQ(md.m().geoProp(p, 3), positional[p]) << p;
  EXPECT_EQ(md.run("geoproperty 4"), Codes{});
  EXPECT_EQ(md.warned, Codes{42});
  EXPECT_EQ(md.m().geoDefCount(4), 1);
  EXPECT_EQ(md.run("geoproperty 0 1.0"), Codes{51});
  md.expectConsistent();
}

TEST(ModelCommands, ElementCommandsStoreTypeAndConnectivity) {
  Model md(2);
  md.ok({"beam2 5 1 1 10 20"});
  // This accessor is kept across the later commands, and the checks below rely on it showing their
  // changes.
  FeModel m = md.m();
  ASSERT_EQ(md.fe().elemCount(), 1);
  EXPECT_EQ(m.elemNumber(1), 5);
  EXPECT_EQ(m.elemType(1), etype::kBeam2);
  EXPECT_EQ(m.elemNode(1, 1), md.node(10));
  EXPECT_EQ(m.elemNode(2, 1), md.node(20));
  EXPECT_EQ(m.nodeDefCount(md.node(10)), 0);  // mentioned, not defined
  // Labels in any order; the node list runs over consecutive integers.
  md.ok({"bar3 g 2 # 7 n 11 12 13 m 3"});
  EXPECT_EQ(m.elemNumber(2), 7);
  // An element stores table indices for its material and property, so they are turned back into
  // the numbers 3 and 2 typed on the line.
  EXPECT_EQ(m.matNumber(m.elemMat(2)), 3);
  EXPECT_EQ(m.geoNumber(m.elemGeo(2)), 2);
  EXPECT_EQ(m.elemNode(3, 2), md.node(13));
  // Node 12 is the middle one of 11, 12 and 13 and is marked as such.
  EXPECT_EQ(m.middleNodeMask(md.node(12)), 0x40);
  md.ok({"beam3 8 1 1 10 30 20"});
  // The middle node of a beam has the bar's bit 0x40 plus 0x20 and 0x02.
  EXPECT_EQ(m.middleNodeMask(md.node(30)), 0x62);
  // Redefinition overwrites the element in place.
  md.ok({"bar2 5 3 2 20 10"});
  // Elements 5, 7 and 8 are the three entries; the second line for 5 changes type and node order
  // at index 1 without adding a fourth.
  EXPECT_EQ(md.fe().elemCount(), 3);
  EXPECT_EQ(m.elemType(1), etype::kBar2);
  EXPECT_EQ(m.elemNode(1, 1), md.node(20));
  md.expectConsistent();

  Model space(3);
  space.ok({"beam2 5 1 1 10 20 30"});
  EXPECT_EQ(space.m().elemNode(3, 1), space.node(30));  // the reference node
}

// The counts of elements, nodes, materials and properties must all stay at zero, so a line has to
// be checked whole before anything is stored. In "beam2 5 1 1 10 1001" node 10 is valid, yet it
// must not appear either. Two bad nodes on one line give code 55 twice.
TEST(ModelCommands, BadElementCommandsChangeNothing) {
  struct Case {
    const char* line;
    Codes codes;
    int space = 2;
  } cases[] = {
      // A type without DOFs in the space is refused at its own line.
      {"bar2 1 1 1 1 2", {11}, 4},
      {"bar3 1 1 1 1 2 3", {11}, 4},
      {"beam2 1 1 1 1 2", {198}, 1},
      {"axial2 1 1 1 1 2", {198}, 2},
      {"axial3 1 1 1 1 2 3", {198}, 3},
      {"axial2 1 1 1 1 2", {198}, 4},
      {"beam2 5 1 1 1 2 3 4 5 6 7", {190}},
      {"beam2 5 1 1 10 1001", {55}},
      {"beam2 5 1 1 0 1001", {55, 55}},
      {"beam2 1001 1 1 10 20", {49}},
      {"beam2 5 0 1 10 20", {53}},
      {"beam2 5 1 2000 10 20", {51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Model md(c.space);
    EXPECT_EQ(md.run(c.line), c.codes);
    EXPECT_EQ(md.fe().elemCount(), 0);
    EXPECT_EQ(md.fe().nodeCount(), 0);
    EXPECT_EQ(md.fe().matCount(), 0);
    EXPECT_EQ(md.fe().geoCount(), 0);
    md.expectConsistent();
  }
  // A full node table refuses the element that needs a 65th node.
  Model md(2);
  std::string lines;
  // 63 nodes leave a single free entry.
  for (int n = 1; n <= 63; ++n) lines += "nodepoint " + std::to_string(n) + " 1.0 1.0\n";
  md.t.run(lines);
  // Nodes 100 and 101 would become the 64th and 65th. The count staying at 63 shows that 100 was
  // not added on its own before the refusal.
  EXPECT_EQ(md.run("bar2 1 1 1 100 101"), Codes{56});
  EXPECT_EQ(md.fe().elemCount(), 0);
  EXPECT_EQ(md.fe().nodeCount(), 63);
  // Now one new node is enough, since node 1 exists already, and 100 takes the last entry.
  EXPECT_EQ(md.run("bar2 1 1 1 100 1"), Codes{});
}

TEST(ModelCommands, ElementMatrixOption) {
  Model md(2);
  // The nodes are 3 and 4 apart in x and y, which gives length 5 and direction cosines 0.6 and 0.8
  // for the values below. The underscore stands in the third place after @, ahead of T5.
  md.ok({"nodepoint 10 0.0 0.0", "nodepoint 20 3.0 4.0", "material 1 E 100.0 D 2.0", "geoproperty 1 3.0 0.5",
         "beam2 5 1 1 10 20 @ K5 M5 _ T5"});
  Library& lib = md.t.s.lib;
  const int k = findMatrixNamed(lib, "K5"), ms = findMatrixNamed(lib, "M5"), t = findMatrixNamed(lib, "T5");
  // A name that is not found gives 0, so these must hold before the directory is indexed.
  ASSERT_GT(k, 0);
  ASSERT_GT(ms, 0);
  ASSERT_GT(t, 0);
  EXPECT_EQ(lib.dir[k].rows, 6);
  EXPECT_EQ(lib.dir[k].attr, 0x40);
  EXPECT_EQ(lib.dir[ms].attr, 0x20);
  EXPECT_EQ(lib.dir[t].attr, 0x08);
  // The stored stiffness is the element-axis matrix: EA/L and 12EI/L³.
  int i = 0;
  // The operand is looked up by the name in argName[1] and then read as slot 1 of lib.at, whose
  // other arguments are row and column.
  lib.argName[1] = MatName("K5");
  ASSERT_EQ(fetchOperand(md.t.s, 1, i), 1);
  // EA/L is 100 * 3 / 5 = 60, and 12EI/L³ below is 12 * 100 * 0.5 / 125 = 4.8. Row 4 is the axial
  // direction at the other end, hence -60.
  EXPECT_FLOAT_EQ(lib.at(1, 1, 1), 100.0f * 3.0f / 5.0f);
  EXPECT_FLOAT_EQ(lib.at(1, 2, 2), 12 * 100.0f * 0.5f / 125.0f);
  EXPECT_FLOAT_EQ(lib.at(1, 4, 1), -100.0f * 3.0f / 5.0f);
  lib.argName[1] = MatName("T5");
  i = 0;
  ASSERT_EQ(fetchOperand(md.t.s, 1, i), 1);
  // The first row holds the unit vector from node 10 to node 20, (3, 4) / 5. The second row starts
  // with -0.8, its perpendicular.
  EXPECT_FLOAT_EQ(lib.at(1, 1, 1), 0.6f);
  EXPECT_FLOAT_EQ(lib.at(1, 1, 2), 0.8f);
  EXPECT_FLOAT_EQ(lib.at(1, 2, 1), -0.8f);
  md.expectConsistent();
}

TEST(ModelCommands, ZeroPropertiesAreWarningsAndTheElementMatricesStay) {
  // No density: the mass matrix is a zero matrix with code 18 (beam) or 10
  // (bar); a zero area gives 14 / 8 with the bending terms still there.
  // The command succeeds, its matrices stay and the codes are reported at
  // once as warnings, without an error menu.
  struct Case {
    const char* line;
    int code;
  };
  // The first two lines use property 1, which has an area, so the missing density is what they
  // report. The third uses property 2, given only iz, so its area is zero.
  const Case cases[] = {{"beam2 5 1 1 10 20 @ K5 M5", 18},
                        {"bar2 5 1 1 10 20 @ K5 M5", 10},
                        {"beam2 5 1 2 10 20 @ K5 M5", 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Model md(2);
    md.ok({"nodepoint 10 0.0 0.0", "nodepoint 20 3.0 4.0", "material 1 E 100.0", "geoproperty 1 3.0 0.5",
           "geoproperty 2 iz 0.5"});
    // The offset is taken here as well because run hands back codes, not the text needed for the
    // search.
    const size_t before = md.t.printFile().size();
    EXPECT_EQ(md.run(c.line), Codes{});
    const std::string added = md.t.printFile().substr(before);
    EXPECT_NE(added.find(" WARNING: error " + std::to_string(c.code)), std::string::npos) << added;
    EXPECT_EQ(md.t.s.ctl.nErrors, 0);
    Library& lib = md.t.s.lib;
    EXPECT_GT(findMatrixNamed(lib, "K5"), 0);
    EXPECT_GT(findMatrixNamed(lib, "M5"), 0);
  }
  // Any other code still stops the command: a node never defined (45).
  Model md(2);
  // Node 20 has no nodepoint line; the beam command only mentions it, so it has no coordinates to
  // compute from.
  md.ok({"nodepoint 10 0.0 0.0", "material 1 E 100.0", "geoproperty 1 3.0 0.5"});
  EXPECT_EQ(md.run("beam2 5 1 1 10 20 @ K5 M5"), (Codes{45}));
  EXPECT_EQ(findMatrixNamed(md.t.s.lib, "K5"), 0);
}

TEST(ModelCommands, SpringsAndMasses) {
  Model md(2);
  // The first two lines share one entry, as do the two mass lines: a new direction is added to
  // what the node has. The spring from 4 to 9 is an entry of its own.
  md.ok({"pspring 4 x 1000.0", "pspring 4 y 5.0", "pspring 4 9 yr 50.0", "pmass 4 x 2.0 y 2.0", "pmass 4 zr 1.0"});
  FeModel m = md.m();
  ASSERT_EQ(md.fe().springCount(), 2);
  // A second node of 0 marks a spring to ground.
  EXPECT_EQ(m.springNode(2, 1), 0);
  EXPECT_FLOAT_EQ(m.springValue(1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(m.springValue(2, 1), 5.0f);  // the grounded entry is reused
  EXPECT_EQ(m.springNode(2, 2), md.node(9));
  EXPECT_FLOAT_EQ(m.springValue(5, 2), 50.0f);
  ASSERT_EQ(md.fe().massCount(), 1);
  EXPECT_FLOAT_EQ(m.massValue(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(m.massValue(6, 1), 1.0f);
  // A direction without a value gives 98, a value without a direction 99.
  EXPECT_EQ(md.run("pspring 4 x"), Codes{98});
  EXPECT_EQ(md.run("pspring 4 1.0"), Codes{99});
  EXPECT_EQ(md.run("pmass 1001 x 1.0"), Codes{55});
  std::string lines;
  // Identical springs between two nodes are not merged, unlike the grounded one above: 62 lines
  // take the count from 2 to 64, and the next is refused with 191.
  for (int k = 3; k <= 64; ++k) lines += "pspring 4 9 x 1.0\n";
  md.t.run(lines);
  EXPECT_EQ(md.fe().springCount(), 64);
  EXPECT_EQ(md.run("pspring 4 9 x 1.0"), Codes{191});
  EXPECT_EQ(md.fe().springCount(), 64);
  md.expectConsistent();
}

// A line without a direction option replaces the node's whole entry (a
// direction it gives no value for becomes 0.0); dropping a non-zero value
// given earlier is told, naming it and the one-direction form.  Values
// given explicitly, zeros dropped and one-direction forms say nothing.
TEST(ModelCommands, AShorterValueListThatDropsAValueWarns) {
  struct Case {
    int space;
    std::vector<const char*> before;
    const char* line;
    // Compared as a part of the output, so a case may quote just the beginning of the message.
    const char* warning;  // nullptr: none
    int dof;
    float value;  // of direction dof after the line, at the node's entry 1
    // Chooses the table that is read back: prescribed displacements when true, loads when false.
    bool bc;
  } cases[] = {
      {2, {"f 3 0.0 -10.0", "m 3 2.0"}, "f 3 5.0",
       "f 3 sets Fy to 0.0, dropping -10.0 given earlier (a line without /x, /y, /z replaces all of the node's "
       "values); to change one direction: f/x 3 5.0",
       2, 0.0f, false},
      {2, {"f 3 0.0 -10.0", "m 3 2.0"}, "f 3 5.0", "f 3 sets Fy to 0.0", 6, 2.0f, false},  // Mz stays
      {2, {"f 3 0.0 -10.0"}, "f 3 5.0 0.0", nullptr, 2, 0.0f, false},
      {2, {"f 3 0.0 -10.0"}, "f/x 3 5.0", nullptr, 2, -10.0f, false},
      {2, {"f 3 5.0 0.0"}, "f 3 7.0", nullptr, 1, 7.0f, false},
      // Each dropped value is told: My here, and Mz.
      {3, {"m 3 1.0 2.0 3.0"}, "m 3 1.0", "m 3 sets My to 0.0, dropping 2.0 given earlier", 5, 0.0f, false},
      {3, {"m 3 1.0 2.0 3.0"}, "m 3 1.0", "m 3 sets Mz to 0.0, dropping 3.0 given earlier", 6, 0.0f, false},
      {2, {"m 3 4.0"}, "m 3", "m 3 sets Mz to 0.0, dropping 4.0 given earlier", 6, 0.0f, false},
      {2, {"dbc 3 0.0 -0.01"}, "dbc 3 0.5",
       "dbc 3 sets dy to 0.0, dropping -0.01 given earlier (a line without /x, /y, /z replaces all of the node's "
       "values); to change one direction: dbc/x 3 0.5",
       2, 0.0f, true},
      {2, {"dbc 3 0.0 0.0"}, "dbc 3 0.5", nullptr, 1, 0.5f, true},
      {2, {"dbc 3 0.0 -0.01"}, "dbc/x 3 0.5", nullptr, 2, -0.01f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Model md(c.space);
    for (const char* b : c.before) md.ok({b});
    const int warningsBefore = md.t.s.ctl.warnings;
    const size_t printedBefore = md.t.printFile().size();
    EXPECT_EQ(md.run(c.line), Codes{});
    const std::string out = md.t.printFile().substr(printedBefore);
    if (c.warning) {
      // The print file breaks the warning into lines: compare its words.
      std::string joined;
      // Splitting on white space and joining with single blanks undoes the line breaks, so the
      // expected text can be written on one line.
      std::istringstream in(out);
      for (std::string w; in >> w;) joined += (joined.empty() ? "" : " ") + w;
      EXPECT_NE(joined.find(c.warning), std::string::npos) << out;
      // The session's counter must move along with the printed text; in the silent cases neither
      // may change.
      EXPECT_GT(md.t.s.ctl.warnings, warningsBefore);
    } else {
      EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
      EXPECT_EQ(md.t.s.ctl.warnings, warningsBefore);
    }
    FeModel m = md.m();
    EXPECT_FLOAT_EQ(c.bc ? m.bcValue(c.dof, 1) : m.loadValue(c.dof, 1), c.value);
  }
}

TEST(ModelCommands, PrescribedDisplacementsAndLoads) {
  Model md(2);
  // The first line gives nodes 1 and 2 the same two values. Later lines with an option add single
  // directions to node 1, and f/y replaces only the 2.0 that f stored for node 7.
  md.ok({"dbc 1 2 0.0 0.5", "rbc/z 1 0.25", "dbc/4 1 0.0", "m 7 5.0", "f 7 1.0 2.0", "f/y 7 3.0", "m/x 8 1.5"});
  FeModel m = md.m();
  ASSERT_EQ(md.fe().bcCount(), 2);
  EXPECT_EQ(m.bcNode(1), md.node(1));
  // Slot 0 is unused. Directions 1 and 2 come from dbc, 4 from dbc/4 and 6 from rbc/z; a
  // prescribed 0.0 counts as given, so the flag and not the value tells whether a direction is
  // fixed.
  const int flags1[7] = {0, 1, 1, 0, 1, 0, 1};
  for (int d = 1; d <= 6; ++d) EXPECT_EQ(m.bcGiven(d, 1), flags1[d]) << d;
  EXPECT_FLOAT_EQ(m.bcValue(2, 2), 0.5f);
  EXPECT_FLOAT_EQ(m.bcValue(6, 1), 0.25f);
  ASSERT_EQ(md.fe().loadCount(), 2);
  // In the plane a moment without an option is direction 6. Forces and moments of node 7 share
  // load entry 1, and node 8 has entry 2.
  EXPECT_FLOAT_EQ(m.loadValue(6, 1), 5.0f);
  EXPECT_FLOAT_EQ(m.loadValue(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(m.loadValue(2, 1), 3.0f);
  EXPECT_FLOAT_EQ(m.loadValue(4, 2), 1.5f);
  // An unknown letter gives 96 and a direction number beyond 6 gives 97; node 3 gets no entry from
  // either line.
  EXPECT_EQ(md.run("dbc/q 3 0.0"), Codes{96});
  EXPECT_EQ(md.run("f/7 3 0.0"), Codes{97});
  EXPECT_EQ(md.fe().bcCount(), 2);
  EXPECT_EQ(md.fe().loadCount(), 2);
  EXPECT_EQ(md.run("dbc 1001 0.0"), Codes{55});
  md.expectConsistent();

  // A refused node number anywhere on the line changes nothing, also for
  // the nodes before it.
  for (const char* line : {"dbc 21 1001 0.0 0.0", "rbc/z 22 0 0.5", "f 23 1001 1.0 0.0", "m/x 24 2000 1.0"}) {
    Model fresh(2);
    EXPECT_FALSE(fresh.run(line).empty()) << line;
    EXPECT_EQ(fresh.fe().bcCount(), 0) << line;
    EXPECT_EQ(fresh.fe().loadCount(), 0) << line;
    EXPECT_EQ(fresh.fe().nodeCount(), 0) << line;
    fresh.expectConsistent();
  }

  // In the grid a rotation without an option stops at the sixth direction.
  Model grid(4);
  // The values start at direction 4, so 1.0, 2.0 and 3.0 fill 4, 5 and 6. The fourth value is
  // dropped and does not wrap round to direction 1.
  grid.ok({"rbc 3 1.0 2.0 3.0 4.0", "m 3 1.0 2.0 3.0"});
  EXPECT_FLOAT_EQ(grid.m().bcValue(4, 1), 1.0f);
  EXPECT_FLOAT_EQ(grid.m().bcValue(6, 1), 3.0f);
  EXPECT_EQ(grid.m().bcGiven(1, 1), 0);
  EXPECT_FLOAT_EQ(grid.m().loadValue(5, 1), 2.0f);
  grid.expectConsistent();
}

TEST(ModelCommands, RotateXyzForms) {
  Model md(2);
  md.ok({"nodepoint 1 0.0 0.0", "nodepoint 2 0.0 3.0", "rotatexyz 3 10.0 20.0"});
  FeModel m = md.m();
  ASSERT_EQ(md.fe().nodalSysCount(), 1);
  EXPECT_FLOAT_EQ(m.nodalSysAngle(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(m.nodalSysAngle(2, 1), 20.0f);
  // The node is flagged with 0x01 once it has an entry for its own axes.
  EXPECT_EQ(m.nodeFlags(md.node(3)) & 0x01, 0x01);
  EXPECT_EQ(md.run("rotatexyz 3 5.0"), Codes{106});
  md.ok({"rotatexyz/z 3 45.0"});
  // An option changes its own angle alone: the first keeps 10.0 while the third becomes 45.0.
  EXPECT_FLOAT_EQ(m.nodalSysAngle(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(m.nodalSysAngle(3, 1), 45.0f);
  const size_t before = md.t.printFile().size();
  // Node 2 lies straight above node 1, so the line from 1 to 2 stands at 90 degrees about z.
  md.ok({"rotatexyz/n 4 1 2"});
  EXPECT_NE(md.t.printFile().find(" Rotated NodePoint    4    Euler Angles:     0.000    0.000   90.000", before),
            std::string::npos)
      << md.t.printFile();
  EXPECT_FLOAT_EQ(m.nodalSysAngle(3, 2), 90.0f);
  md.ok({"rotatexyz/m 5"});
  // The /m form stores the node index with a minus sign, which sets the entry apart; code that
  // uses it as an index must take the sign off.
  EXPECT_EQ(m.nodalSysNode(3), -md.node(5));
  // One node instead of two gives 107, an unknown option 192, and the same node twice 126. Node 6
  // gains no entry, so the count stays at the three for nodes 3, 4 and 5.
  EXPECT_EQ(md.run("rotatexyz/n 6 1"), Codes{107});
  EXPECT_EQ(md.run("rotatexyz/q 6 1.0"), Codes{192});
  EXPECT_EQ(md.run("rotatexyz/n 6 1 1"), Codes{126});
  EXPECT_EQ(md.fe().nodalSysCount(), 3);
  md.expectConsistent();
}

// For the same 90 degrees the plane form prints the transpose of the upper left part of the
// three-dimensional one, so the signs of the 1.0000 entries differ between the two cases. Node 99
// does not exist, which makes "vector 1 99" fail with the same 129 as a wrong count of values.
TEST(ModelCommands, VectorForms) {
  struct Case {
    int space;
    const char* line;
    Codes codes;
    std::vector<std::string> lines;
  } cases[] = {
      {3, "vector 0.0 0.0 90.0", {},
       {" direction cosines         0.0000      1.0000      0.0000",
        " direction cosines        -1.0000      0.0000      0.0000",
        " direction cosines         0.0000      0.0000      1.0000"}},
      {2, "vector 90.0", {},
       {" direction cosines         0.0000     -1.0000      0.0000",
        " direction cosines         1.0000      0.0000      0.0000"}},
      {3, "vector 90.0", {130}, {}},
      {2, "vector", {129}, {}},
      {2, "vector 1.0 2.0", {129}, {}},
      {2, "vector 1 99", {129}, {}},
      {2, "vector V 1 2", {}, {" Euler Angles for Vector :       0.000    0.000   90.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Model md(c.space);
    // Both nodes need a third coordinate in three dimensions, or nodepoint itself would fail with
    // 91.
    md.ok({c.space == 2 ? "nodepoint 1 0.0 0.0" : "nodepoint 1 0.0 0.0 0.0",
           c.space == 2 ? "nodepoint 2 0.0 5.0" : "nodepoint 2 0.0 5.0 0.0"});
    const size_t before = md.t.printFile().size();
    EXPECT_EQ(md.run(c.line), c.codes);
    const std::string out = md.t.printFile().substr(before);
    for (const auto& l : c.lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
  }
  Model md(2);
  md.ok({"nodepoint 1 0.0 0.0", "nodepoint 2 0.0 5.0", "vector V 1 2"});
  Library& lib = md.t.s.lib;
  int v = findMatrixNamed(lib, "V");
  ASSERT_GT(v, 0);
  EXPECT_EQ(lib.dir[v].rows, 2);
  int i = 0;
  lib.argName[1] = MatName("V");
  ASSERT_EQ(fetchOperand(md.t.s, 1, i), 1);
  // Compared with a tolerance because the entries come from computed directions; they match the
  // plane form printed for 90 degrees.
  EXPECT_NEAR(lib.at(1, 1, 2), -1.0f, 1e-6);
  EXPECT_NEAR(lib.at(1, 2, 1), 1.0f, 1e-6);
}

TEST(ModelCommands, ConstraintSetsAndTies) {
  Model md(2);
  md.ok({"mptc 1 2 3", "rigidbody 4 5 6 7", "mptc s 9 10 m 8"});
  FeModel m = md.m();
  ASSERT_EQ(md.fe().setCount(), 3);
  EXPECT_EQ(md.fe().setNodeCount(), 9);
  EXPECT_EQ(m.setStart(1), 1);
  EXPECT_EQ(m.setStart(2), 4);
  EXPECT_EQ(m.setStart(3), 7);
  // The start after the last set is kept too: 9 nodes in use put it at 10, so the nodes of set k
  // run from setStart(k) to setStart(k + 1) - 1.
  EXPECT_EQ(m.setStart(4), 10);
  EXPECT_EQ(m.setNode(1), md.node(1));
  EXPECT_EQ(m.setNode(3), md.node(3));
  // Masters carry 0x10 on top of the 0x08 that slaves have, and the master of a rigid body also
  // 0x20.
  EXPECT_EQ(m.nodeFlags(md.node(1)), 0x18);
  EXPECT_EQ(m.nodeFlags(md.node(2)), 0x08);
  EXPECT_EQ(m.nodeFlags(md.node(4)), 0x38);
  // The set keeps the index of its property, 0 when it has none as for mptc.
  EXPECT_EQ(m.geoNumber(m.setProp(2)), 5);
  EXPECT_EQ(m.setProp(1), 0);
  EXPECT_EQ(m.setNode(7), md.node(8));  // keyword form: master first
  // This is the number as typed, not the table index.
  EXPECT_EQ(md.fe().masterNumber, 8);
  // A rigid body without a property: error 101, master marked, tables sound.
  EXPECT_EQ(md.run("rigidbody m 11 s 12 13"), Codes{101});
  // The fourth set exists after the error, but slave 12 never entered the node table.
  EXPECT_EQ(md.fe().setCount(), 4);
  EXPECT_EQ(m.nodeFlags(md.node(11)) & 0x40, 0x40);
  EXPECT_EQ(md.node(12), 0);
  md.expectConsistent();
  // Slaves without a master give 193, and no fifth set appears.
  EXPECT_EQ(md.run("mptc s 2 3"), Codes{193});
  EXPECT_EQ(md.run("mptc 1001 2"), Codes{55});
  EXPECT_EQ(md.fe().setCount(), 4);

  md.ok({"sptc 4 5 x y", "sptc 4 5 q"});
  // The second line for the same pair extends the first tie and adds no new one.
  ASSERT_EQ(md.fe().tieCount(), 1);
  // Row 5 collects the tied directions, x as 0x40 and y as 0x20. Row 3 matches the bits of 0x62
  // that row 5 lacks: 0x62 without 0x60 leaves 0x02 here, and without the 0x12 of the second tie
  // it leaves 0x60.
  EXPECT_EQ(m.tie(5, 1), 0x60);
  EXPECT_EQ(m.tie(3, 1), 0x02);
  EXPECT_EQ(m.tie(4, 1), 0x02);
  EXPECT_EQ(m.nodeFlags(md.node(4)) & 0x06, 0x06);
  EXPECT_EQ(m.nodeFlags(md.node(5)) & 0x06, 0x02);
  EXPECT_EQ(md.run("sptc 4 5"), Codes{121});
  // Labels are accepted in either case; RZ gives 0x02 and z gives 0x10.
  md.ok({"sptc 20 21 RZ z"});
  EXPECT_EQ(m.tie(5, 2), 0x12);
  EXPECT_EQ(m.tie(3, 2), 0x60);
  md.expectConsistent();
}

TEST(ModelCommands, ModelSurvivesAThreeOperandCommand) {
  Model md(2);
  md.ok({"nodepoint 1 1.0 2.0", "beam2 3 1 1 1 2"});
  // The matrix commands push the model out of its working place, so it has to be found again as an
  // entry in the library.
  md.t.run("define A (2,2) 1.0\ndefine B (2,2) 2.0\nadd A B C\n");
  Library& lib = md.t.s.lib;
  const int fem = locateFeModel(md.t.s);
  ASSERT_GT(fem, 0);
  EXPECT_EQ(lib.dir[fem].rows, 98);
  EXPECT_EQ(lib.dir[fem].cols, 64);
  // 98 * 64 values of 4 bytes are 25088 bytes, which is 49 records of 512.
  EXPECT_EQ(lib.dir[fem].recCount, 49);
  // With the flag down, the next model command has to bring the stored model back instead of
  // starting an empty one; the checks after it would otherwise find node 1 and the element gone.
  EXPECT_FALSE(md.t.s.ctl.feInitialised);
  md.ok({"nodepoint 2 3.0 4.0"});
  EXPECT_EQ(md.node(1), 1);
  // Node 2 got its index when the beam mentioned it, and defining it now keeps that index.
  EXPECT_EQ(md.node(2), 2);
  EXPECT_FLOAT_EQ(md.m().nodeXYZ(2, 1), 2.0f);
  EXPECT_EQ(md.m().elemNode(2, 1), 2);
  EXPECT_EQ(md.fe().elemCount(), 1);
  md.expectConsistent();
  // population counts the model matrix and its 49 records with A, B, C.
  const size_t before = md.t.printFile().size();
  md.t.run("population\n");
  const std::string out = md.t.printFile().substr(before);
  // 49 records for the model and one each for A, B and C make 52, and 52 * 512 = 26624.
  EXPECT_NE(out.find("contains   4 matrices, using   26624 bytes"), std::string::npos) << out;
}

// A number without its decimal point where a value belongs refuses the
// line, naming the token; nothing of the line is stored.  Integers where
// numbers belong (node lists, a spring's second node) still count.
TEST(ModelCommands, ValuesWithoutADecimalPointAreRefusedAndNamed) {
  struct Case {
    const char* line;
    const char* named;  // the first token named, "" when the line is good
  } cases[] = {
      {"f 2 0 -12", "0 is an integer: a value needs a decimal point, 0.0"},
      {"m 4 10", "10 is an integer: a value needs a decimal point, 10.0"},
      {"f 2 0. -12", "-12 is an integer: a value needs a decimal point, -12.0"},
      {"f 2 3 5.0 1", "1 is an integer: a value needs a decimal point, 1.0"},
      {"dbc 1 0", "0 is an integer: a value needs a decimal point, 0.0"},
      {"rbc 1 2 1001", "1001 is an integer: a value needs a decimal point, 1001.0"},
      {"material 1 2E8 D 7.85", "2E8 is not a number: write 2.0E8"},
      {"material 1 200 0.3", "200 is an integer: a value needs a decimal point, 200.0"},
      {"geoproperty 1 0.01 1e-4", "1e-4 is not a number: write 1.0e-4"},
      {"nodepoint 3 1 0.", "1 is an integer: a value needs a decimal point, 1.0"},
      {"pspring 4 x 1000", "1000 is an integer: a value needs a decimal point, 1000.0"},
      {"pmass 4 y 2E3", "2E3 is not a number: write 2.0E3"},
      // End loads: element and node, then values only.
      {"ef 1 1 0 25.", "0 is an integer: a value needs a decimal point, 0.0"},
      {"ef 1 1 0. 25", "25 is an integer: a value needs a decimal point, 25.0"},
      {"em 1 2 5", "5 is an integer: a value needs a decimal point, 5.0"},
      {"ef/y 1 2 1E3", "1E3 is not a number: write 1.0E3"},
      // Node numbers, then values: all good.
      {"dbc 1 2 3", ""},
      {"dbc 1 2 0. 0.", ""},
      {"f 1 2 0. -10.", ""},
      {"pspring 4 9 yr 50.", ""},
      {"material 2 E 2.0E11 D 7850.", ""},
      {"nodepoint 5 1. 2.", ""},
      {"ef 1 1 0. 25.", ""},
      {"em/z 1 2 -5.", ""},
  };
  for (const Case& c : cases) {
    Model md;
    // Everything the good lines refer to has to exist first, including element 1 for the end
    // loads. Node 3 is left out on purpose so that the refused nodepoint line would show up in the
    // node count.
    md.ok({"nodepoint 1 0. 0.", "nodepoint 2 1. 0.", "nodepoint 4 2. 0.", "nodepoint 9 3. 0.", "material 1 2.0E8",
           "geoproperty 1 0.01 1.0E-4", "beam2 1 1 1 1 2"});
    // The setup already fills some tables, so a refused line is compared with these counts and not
    // with zero.
    const int loads = md.fe().loadCount(), bcs = md.fe().bcCount(), nodes = md.fe().nodeCount();
    const int endLoads = md.fe().elemLoadCount();
    const size_t before = md.t.printFile().size();
    const Codes codes = md.run(c.line);
    const std::string out = md.t.printFile().substr(before);
    // An empty name marks a line that must pass; nothing was refused, so the comparisons below do
    // not apply.
    if (*c.named == 0) {
      EXPECT_EQ(codes, Codes{}) << c.line << out;
      continue;
    }
    EXPECT_EQ(codes, Codes{err::kValueWithoutPoint}) << c.line << out;
    // The line break in the search string makes the message end right after the suggested value,
    // so 0.0 would not match a longer number.
    EXPECT_NE(out.find(std::string(" ERROR: ") + c.named + "\n"), std::string::npos) << c.line << out;
    EXPECT_EQ(md.fe().loadCount(), loads) << c.line;
    EXPECT_EQ(md.fe().bcCount(), bcs) << c.line;
    EXPECT_EQ(md.fe().nodeCount(), nodes) << c.line;
    EXPECT_EQ(md.fe().elemLoadCount(), endLoads) << c.line;
  }
}

}  // namespace
}  // namespace velor
