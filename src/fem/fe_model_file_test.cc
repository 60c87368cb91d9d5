/*
 * Checks the model file by comparing the session's block and counts before and after commands are
 * run. buildModel fills a session directly through the tables, run issues one command and returns
 * the error codes it printed, and blockOf takes a copy of the block for comparison. The round-trip
 * tests put a newfiles command between writefem and readfem, so that the model can come back from
 * the file alone. The damage test alters a good image or its bytes and expects a refusal that
 * leaves the session as it was. The last test compares the printed report and the assembled
 * stiffness instead of bytes.
 */
#include "fem/fe_model_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/test_harness.h"
#include "fem/fe_store.h"
#include "matrix/matrix_file_format.h"

namespace velor {
namespace {

namespace fs = std::filesystem;

// A model that touches every list of the block, with bytes in the spare and
// working areas too, so that any lost or moved byte shows.
void buildModel(Session& s) {
  // Set by hand because openFeModel is called directly here and not through a model command.
  s.ctl.feInitialised = true;
  ASSERT_EQ(openFeModel(s), 0);
  FeModel m(s);
  FeState& fe = s.fe;
  // Deliberately unsorted and including the largest number allowed. Internal indexes follow the
  // order of entry: 10, 5, 7, 1000 and 3 become 1 to 5.
  const int nodeNumbers[] = {10, 5, 7, 1000, 3};
  int nodes[6] = {};
  for (int k = 0; k < 5; ++k) {
    // Find-or-add returns only a status; the index is left in fe.foundNode and must be read before
    // the next nodepoint lookup.
    ASSERT_EQ(findNodepoint(s, nodeNumbers[k]), 0);
    nodes[k + 1] = fe.foundNode;
    m.nodeDefCount(fe.foundNode) = 1;
    // Gives different coordinates per node and axis: the third node (k = 2) gets x = 2.5 - 0.5 =
    // 2.0.
    for (int c = 1; c <= 3; ++c) m.nodeXYZ(c, fe.foundNode) = 1.25f * k - 0.5f * c;
  }
  ASSERT_EQ(findMaterial(s, 2), 0);
  m.matProp(1, fe.foundMat) = 2.1e11f;
  m.matProp(2, fe.foundMat) = 0.3f;
  m.matGiven(fe.foundMat) = 0x60;
  ASSERT_EQ(findGeoProperty(s, 9), 0);
  m.geoProp(1, fe.foundGeo) = 0.01f;
  m.geoProp(4, fe.foundGeo) = 8.3e-6f;
  // Elements 21, 22 and 23 join nodes 1-2, 2-3 and 3-4, all with material index 1 and property
  // index 1.
  for (int e = 1; e <= 3; ++e) {
    ASSERT_EQ(findElement(s, 20 + e), 0);
    m.elemType(fe.foundElem) = 3;
    m.elemMat(fe.foundElem) = 1;
    m.elemGeo(fe.foundElem) = 1;
    m.elemNode(1, fe.foundElem) = static_cast<int8_t>(nodes[e]);
    m.elemNode(2, fe.foundElem) = static_cast<int8_t>(nodes[e + 1]);
  }
  // From here on the counts are set by hand, because these lists have no user numbers to find or
  // add. An entry beyond its count would not be checked by validate.
  fe.bcCount() = 1;
  m.bcNode(1) = static_cast<int8_t>(nodes[1]);
  m.bcGiven(1, 1) = 1;
  m.bcValue(1, 1) = -0.002f;
  fe.loadCount() = 2;
  m.loadNode(1) = static_cast<int8_t>(nodes[4]);
  m.loadNode(2) = static_cast<int8_t>(nodes[3]);
  m.loadValue(2, 1) = -1000.0f;
  fe.springCount() = 1;
  m.springNode(1, 1) = static_cast<int8_t>(nodes[2]);
  m.springValue(1, 1) = 5e4f;
  fe.massCount() = 1;
  m.massNode(1) = static_cast<int8_t>(nodes[5]);
  m.massValue(3, 1) = 12.5f;
  fe.nodalSysCount() = 1;
  // A negative entry, so that the signed form of a nodal-system node goes through the file too.
  m.nodalSysNode(1) = static_cast<int8_t>(-nodes[2]);
  m.nodeFlags(nodes[2]) = nodeflag::kOwnSystem;
  fe.tieCount() = 1;
  m.tie(1, 1) = static_cast<int8_t>(nodes[3]);
  m.tie(2, 1) = static_cast<int8_t>(nodes[4]);
  m.tie(5, 1) = 0x40;
  fe.elemLoadCount() = 1;
  // An internal index, not a user number: 2 is the element numbered 22.
  m.elemLoadElem(1) = 2;
  m.elemLoadValue(3, 1) = 4.5f;
  fe.setCount() = 1;
  fe.setNodeCount() = 2;
  // Set 1 holds list positions 1 and 2; the start of the unused second set, 3, closes it and
  // agrees with the list count of 2.
  m.setStart(1) = 1;
  m.setStart(2) = 3;
  m.setNode(1) = static_cast<int8_t>(nodes[1]);
  m.nodeFlags(nodes[1]) = nodeflag::kSetMaster;
  m.setNode(2) = static_cast<int8_t>(nodes[5]);
  fe.userCount() = 1;
  // Must differ from 21, 22 and 23, since elements and user-defined connections share their
  // numbers.
  m.userNumber(1) = 99;
  m.userNode(1, 1) = static_cast<int8_t>(nodes[5]);
  m.userMask(1, 1) = 0x60;
  // 12 equations with 9 free; a later test expects the difference of 3 after reading, and the
  // damage test uses 13 free equations as one too many.
  fe.mfem() = 12;
  fe.nfem() = 9;
  for (int e = 1; e <= 120; ++e) m.globalF(e) = 0.5f * e;
  // The products wrap in a signed byte, so position 19 holds 133 - 256 = -123. Neighbouring bytes
  // differ, which makes a shift by one visible.
  for (int j = 1; j <= 340; ++j) m.working(j) = static_cast<int8_t>(j * 7);
  for (int j = 1; j <= 608; ++j) m.at<blk::Spare>(j) = static_cast<int8_t>(j);
}

std::vector<unsigned char> blockOf(Session& s) {
  femfile::ModelImage image;
  EXPECT_EQ(femfile::currentModel(s, image), 0);
  return image.block;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ModelFiles : public ::testing::Test {
 protected:
  testing::TestSession t;
  Session& s = t.s;

  // Takes the error codes from the text this command adds to the print file, so an empty result
  // means that no error was printed.
  std::vector<int> run(std::string_view line) {
    const size_t before = t.printFile().size();
    t.one(std::string(line) + "\n");
    // Holds after refused commands as well as successful ones: none may leave this unit open.
    EXPECT_EQ(s.files.unit3, nullptr) << line;
    std::vector<int> codes;
    std::string log = t.printFile().substr(before);
    for (size_t at = log.find("Error_Code ="); at != std::string::npos; at = log.find("Error_Code =", at + 1)) {
      // 12 is the length of "Error_Code =". The text up to the end of the line is read as
      // integers, so one line can give several codes; without a line end, the rest of the log is
      // taken.
      std::istringstream in(log.substr(at + 12, log.find('\n', at) - at - 12));
      for (int c; in >> c;) codes.push_back(c);
    }
    return codes;
  }
};

using Codes = std::vector<int>;

TEST_F(ModelFiles, AModelSurvivesWritefemAResetAndReadfemByteForByte) {
  buildModel(s);
  const auto block = blockOf(s);
  const auto counts = s.fe.counts;
  ASSERT_EQ(run("writefem frame.fem"), Codes{});
  // Two records, each with a 4-byte length marker before and after it, 25146 bytes in all.
  EXPECT_EQ(slurp(t.path("frame.fem")).size(), 8 + 40 + 8 + 25090u);

  // Reset: a new command file forgets every matrix and the model.
  std::ofstream(t.path("next.dat")) << "\n";
  ASSERT_EQ(run("newfiles next.dat"), Codes{});
  // Shows that the reset really removed the model; otherwise the comparisons below could pass on
  // what was still in memory.
  ASSERT_EQ(locateFeModel(s), 0);
  ASSERT_EQ(s.fe.nodeCount(), 0);

  ASSERT_EQ(run("readfem frame.fem"), Codes{});
  EXPECT_FALSE(s.ctl.feInitialised);  // parked; the next model command opens it
  EXPECT_FALSE(s.fe.dofsNumbered);
  // Does by hand what the next model command would do, so that the block is opened and its maps
  // rebuilt before they are examined.
  s.ctl.feInitialised = true;
  ASSERT_EQ(openFeModel(s), 0);
  EXPECT_EQ(blockOf(s), block);
  // Stops before count 19, the model matrix number, which belongs to the run and is checked on its
  // own below.
  for (int k = 0; k < 19; ++k) EXPECT_EQ(s.fe.counts[k], counts[k]) << "count " << k;
  EXPECT_EQ(s.fe.modelMatrix(), locateFeModel(s));  // the run's own matrix number
  EXPECT_EQ(s.fe.mnfem, 3);
  // The lookup maps are rebuilt: user numbers find their entries again.
  std::string why;
  EXPECT_TRUE(feModelConsistent(s, &why)) << why;
  FeModel m(s);
  // 1000 was the fourth nodepoint entered; the user-defined connection 99 is the first of its
  // table and maps to 64 + 1 = 65.
  EXPECT_EQ(m.map(blk::MapKind::Nodepoint, 1000), 4);
  EXPECT_EQ(m.map(blk::MapKind::Element, 99), blk::kUserMapBase + 1);
  // Number 7 is found at its old index and the count stays at 5; a map left empty would have added
  // a sixth node.
  ASSERT_EQ(findNodepoint(s, 7), 0);
  EXPECT_EQ(s.fe.foundNode, 3);
  EXPECT_EQ(s.fe.nodeCount(), 5);
}

TEST_F(ModelFiles, TheWordIsWrittenBackAsItWasRead) {
  buildModel(s);
  ASSERT_EQ(run("writefem a.fem"), Codes{});
  std::string file = slurp(t.path("a.fem"));
  // Record 1 takes 4 + 40 + 4 = 48 bytes and the marker of record 2 another 4, so the word is at
  // bytes 52 and 53, low byte first: 0x1234.
  file[48 + 4] = 0x34;  // the 16-bit word opens record 2
  file[48 + 5] = 0x12;
  std::ofstream(t.path("b.fem"), std::ios::binary) << file;
  ASSERT_EQ(run("readfem b.fem"), Codes{});
  EXPECT_EQ(s.fe.fileWord, 0x1234);
  ASSERT_EQ(run("writefem c.fem"), Codes{});
  // Bytes 42 and 43 are the last count, at 4 + 38: the model matrix number, which may differ
  // between runs. They are taken from the new file itself, so the rest must match exactly.
  EXPECT_EQ(slurp(t.path("c.fem")), file.substr(0, 4 + 38) + slurp(t.path("c.fem")).substr(42, 2) + file.substr(44));
}

TEST_F(ModelFiles, CommandRefusals) {
  // Must run before buildModel, because this refusal needs a session without a model.
  EXPECT_EQ(run("writefem m.fem"), Codes{38});
  EXPECT_EQ(run("writefem"), Codes{37});
  EXPECT_EQ(run("readfem a.fem b.fem"), Codes{37});
  EXPECT_EQ(run("readfem none.fem"), Codes{39});
  buildModel(s);
  std::ofstream(t.path("taken.fem")) << "x";
  EXPECT_EQ(run("writefem taken.fem"), Codes{40});
  // The existing file keeps its contents: writefem refuses the name instead of replacing the file.
  EXPECT_EQ(slurp(t.path("taken.fem")), "x");
  EXPECT_EQ(run("writefem nodir/m.fem"), Codes{201});
  // Failed writes must leave no file whose name begins with this prefix; rfind from position 0
  // returns 0 just for such names.
  for (const auto& e : fs::directory_iterator(t.dir()))
    EXPECT_NE(e.path().filename().string().rfind(".velor-", 0), 0u) << e.path();
}

TEST_F(ModelFiles, DamagedModelFilesLeaveTheModelAsItWas) {
  buildModel(s);
  ASSERT_EQ(run("writefem good.fem"), Codes{});
  const std::string good = slurp(t.path("good.fem"));
  femfile::ModelImage image;
  std::string why;
  ASSERT_TRUE(femfile::decode(good, image, &why)) << why;

  // Damage applied to the image, then framed as a file again.
  using Patch = std::function<void(femfile::ModelImage&)>;
  // The view points into the image's own bytes, so a patch made through it changes the image that
  // is then checked and encoded.
  auto block = [](femfile::ModelImage& i) { return FeModel(i.block.data()); };
  struct Case {
    const char* what;
    Patch patch;
  };
  // Each case breaks one rule, many by a single step past the limit: 65 of 64 nodepoints, node 6
  // of 5, material 2 of 1. User number 21 collides with the first element, and set start 5 would
  // need four list nodes where there are two.
  const Case imageCases[] = {
      {"65 nodepoints", [](auto& i) { i.counts[femfile::cnt::kNode] = 65; }},
      {"negative element count", [](auto& i) { i.counts[femfile::cnt::kElem] = -1; }},
      {"33 element loads", [](auto& i) { i.counts[femfile::cnt::kElemLoad] = 33; }},
      {"more free equations than equations", [](auto& i) { i.counts[femfile::cnt::kNfem] = 13; }},
      {"space 5", [](auto& i) { i.counts[femfile::cnt::kSpace] = 5; }},
      {"node number 1001", [&](auto& i) { block(i).nodeNumber(2) = 1001; }},
      {"a node number twice", [&](auto& i) { block(i).nodeNumber(2) = 10; }},
      {"user element sharing an element number", [&](auto& i) { block(i).userNumber(1) = 21; }},
      {"element node past the count", [&](auto& i) { block(i).elemNode(2, 1) = 6; }},
      {"element material past the count", [&](auto& i) { block(i).elemMat(3) = 2; }},
      {"element type 9", [&](auto& i) { block(i).elemType(1) = 9; }},
      {"load on node 0", [&](auto& i) { block(i).loadNode(2) = 0; }},
      {"BC node past the count", [&](auto& i) { block(i).bcNode(1) = 64; }},
      {"spring to node 6", [&](auto& i) { block(i).springNode(2, 1) = 6; }},
      {"element load on element 4", [&](auto& i) { block(i).elemLoadElem(1) = 4; }},
      {"constraint set past its list", [&](auto& i) { block(i).setStart(2) = 5; }},
      {"tie to node -3", [&](auto& i) { block(i).tie(2, 1) = -3; }},
      {"user node past the count", [&](auto& i) { block(i).userNode(2, 1) = 9; }},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : imageCases) {
    // A fresh copy per case, so that damage does not add up and hide which rule was tested.
    femfile::ModelImage bad = image;
    c.patch(bad);
    EXPECT_FALSE(femfile::validate(bad, &why)) << c.what;
    files.emplace_back(c.what, femfile::encode(bad));
  }
  files.emplace_back("cut short", good.substr(0, good.size() - 1));
  files.emplace_back("a byte too many", good + "x");
  // Byte 44 opens the closing marker of record 1; 0x29 makes it 41 where the opening marker says
  // 40.
  files.emplace_back("record 1 marker disagrees", good.substr(0, 44) + "\x29" + good.substr(45));
  // The framing is correct here, with the contents of record 2 taken whole from byte 52, so the
  // refusal comes from the length of record 1 alone.
  files.emplace_back("record 1 of 38 bytes", [&] {
    std::string f;
    mfile::appendRecord(f, good.substr(4, 38));
    mfile::appendRecord(f, good.substr(52, 25090));
    return f;
  }());
  // One well-framed record of 16 zero bytes where two records are required. The explicit lengths
  // keep the zero bytes, which would otherwise end the literals.
  files.emplace_back("a matrix file", std::string("\x10\0\0\0", 4) + std::string(16, '\0') + std::string("\x10\0\0\0", 4));

  const auto blockBefore = blockOf(s);
  const auto countsBefore = s.fe.counts;
  const int matrices = s.lib.matCount;
  // The same session takes every bad file in turn, so a change left by one refusal would show in
  // its own comparison.
  for (const auto& [what, file] : files) {
    std::ofstream(t.path("bad.fem"), std::ios::binary | std::ios::trunc) << file;
    EXPECT_EQ(run("readfem bad.fem"), Codes{200}) << what;
    EXPECT_EQ(blockOf(s), blockBefore) << what;
    // Compares all 20 counts, the model matrix number included, since a refusal must not touch
    // that either.
    EXPECT_EQ(s.fe.counts, countsBefore) << what;
    EXPECT_EQ(s.lib.matCount, matrices) << what;
  }
  EXPECT_NE(t.printFile().find("readfem: bad.fem: "), std::string::npos);
}

TEST_F(ModelFiles, ReadfemCreatesTheModelWhenNoneExists) {
  buildModel(s);
  ASSERT_EQ(run("writefem m.fem"), Codes{});
  const auto block = blockOf(s);
  std::ofstream(t.path("next.dat")) << "\n";
  ASSERT_EQ(run("newfiles next.dat"), Codes{});
  // With an empty library, readfem has to create the model matrix and cannot reuse an old one.
  ASSERT_EQ(s.lib.matCount, 0);
  ASSERT_EQ(run("readfem m.fem"), Codes{});
  ASSERT_NE(locateFeModel(s), 0);
  EXPECT_EQ(s.lib.dir[locateFeModel(s)].createdBy, 0u);  // never rolled back as a command's product
  EXPECT_EQ(blockOf(s), block);
  EXPECT_TRUE(libraryConsistent(s.lib));
}


// A model typed as commands: its femprint report and its assembled
// stiffness are the same after writefem, a reset and readfem.
TEST_F(ModelFiles, ReportAndAssemblyAreTheSameAfterAReadBack) {
  const std::string model =
      "nodepoint 1 0.0 0.0\n"
      "nodepoint 2 0.0 3.0\n"
      "nodepoint 3 4.0 3.0\n"
      "nodepoint 4 4.0 0.0\n"
      "material 1 2.0E8 0.3 7.8\n"
      "geoproperty 1 0.01 1.0E-4\n"
      "beam2 1 1 1 1 2\n"
      "beam2 2 1 1 2 3\n"
      "beam2 3 1 1 3 4\n"
      "dbc 1 0.0 0.0\n"
      "dbc 4 0.0 0.0\n"
      "f 2 5.0 0.0\n";
  auto femprint = [&] {
    const size_t before = t.printFile().size();
    EXPECT_EQ(run("femprint"), Codes{});
    return t.printFile().substr(before);
  };
  auto stiffness = [&] {
    // setdof must come first, because readfem marks the equations as not numbered.
    EXPECT_EQ(run("setdof"), Codes{});
    EXPECT_EQ(run("femassembly K"), Codes{});
    const int k = findMatrixNamed(s.lib, "K");
    EXPECT_NE(k, 0);
    std::vector<float> v(static_cast<size_t>(s.lib.dir[k].recCount) * kRecordValues);
    EXPECT_TRUE(s.lib.file.readRecords(s.lib.dir[k].firstRec, s.lib.dir[k].recCount, v.data()));
    // Library records are read whole, so the values behind rows * cols are padding and are cut off
    // before the comparison.
    v.resize(static_cast<size_t>(s.lib.dir[k].rows * s.lib.dir[k].cols));
    return v;
  };
  EXPECT_EQ(t.run(model), 0);
  // Runs before the first report, so that setdof has numbered the equations the report prints.
  const auto K = stiffness();
  const std::string report = femprint();
  // Looks for the elastic modulus 2.0E8, so that two empty reports cannot count as equal.
  ASSERT_NE(report.find("0.20000E+09"), std::string::npos) << report;
  // Four nodes with three equations each give a 12 by 12 matrix.
  ASSERT_EQ(K.size(), 12u * 12u);
  ASSERT_EQ(run("writefem portal.fem"), Codes{});

  std::ofstream(t.path("next.dat")) << "\n";
  ASSERT_EQ(run("newfiles next.dat"), Codes{});
  // The old K is gone, so the matrix compared at the end must come from a new assembly.
  ASSERT_EQ(findMatrixNamed(s.lib, "K"), 0);
  ASSERT_EQ(run("readfem portal.fem"), Codes{});
  // Must stay before stiffness(), whose setdof would number the equations again; here the report
  // shows the numbers that came from the file.
  EXPECT_EQ(femprint(), report);  // equation numbers included
  EXPECT_EQ(stiffness(), K);
}

}  // namespace
}  // namespace velor
