// The export writers on a small model: exact floats, the format from the
// extension, and the structure of each file (the python tests read the
// files of real runs back with independent readers).
#include "fem/result_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velor {
namespace {

// A member of length 3 held at node 1, with consistent numbers: a reaction of 10 and a moment of
// 10 * 3 = 30. The user numbers 1 and 3 differ from the indices 0 and 1, so a writer that printed
// indices would fail the tests.
ExportModel twoNodeBeam() {
  ExportModel m;
  m.space = "2-D";
  m.dofs = {1, 2, 6};
  m.forceDofs = {1, 2, 6};
  m.stationForces = {1, 2, 6};
  ExportNode a, b;
  a.number = 1;
  a.supported = true;
  a.reaction[2] = 10.0f;
  a.reaction[6] = 30.0f;
  b.number = 3;
  b.xyz = {3.0f, 0.0f, 0.0f};
  b.displacement[2] = -0.0045f;
  b.displacement[6] = -0.00225f;
  b.globalDisplacement = b.displacement;  // no axes of its own
  m.nodes = {a, b};
  ExportElement e;
  e.number = 7;
  e.type = "beam2";
  e.nodes = {1, 3};
  // resize fills the new arrays with zeros, so only the components that are not zero need setting
  // below.
  e.endForces.resize(2);
  e.endForces[0][2] = 10.0f;
  e.endForces[0][6] = 30.0f;
  e.endForces[1][2] = -10.0f;
  for (int k = 0; k <= 2; ++k) {
    ExportStation st;
    st.x = 1.5f * k;
    st.xyz = {st.x, 0.0f, 0.0f};
    st.force[1] = 10.0f;
    // force starts at 0, so slot 5 is Mz, which is slot 6 in the DOF arrays above. The moment
    // falls from 30 through 15 to 0 at x = 0, 1.5 and 3.
    st.force[5] = 30.0f - 10.0f * st.x;
    e.stations.push_back(st);
  }
  m.elements = {e};
  return m;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ResultExport, FloatsAreWrittenExactlyAndReadBackToTheSameBits) {
  for (float v : {0.0f, 1.0f, -0.0045f, 0.1f, 1.0e-30f, 3.4028235e38f, 9.9999847f, -11.9999237f, 1.0f / 3.0f}) {
    const std::string text = exactFloat(v);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
  }
  // Reading back correctly would also hold for a longer text; this checks that the text is the
  // shortest one.
  EXPECT_EQ(exactFloat(-0.0045f), "-0.0045");
}

TEST(ResultExport, TheExtensionPicksTheFormat) {
  // The less obvious cases are a dot inside a directory name, a name without any dot, which is no
  // extension even when it reads "json", and a name that ends in its dot.
  struct Case {
    const char* name;
    ExportFormat format;
  } cases[] = {{"beam.json", ExportFormat::Json}, {"BEAM.JSON", ExportFormat::Json}, {"b.csv", ExportFormat::Csv},
               {"dir.x/b.vtu", ExportFormat::Vtu}, {"b.vtk", ExportFormat::None},   {"json", ExportFormat::None},
               {"b.", ExportFormat::None}};
  for (const Case& c : cases) EXPECT_EQ(exportFormatOf(c.name), c.format) << c.name;
}

TEST(ResultExport, JsonHoldsTheNodesElementsAndReactionsOfSupportedNodesOnly) {
  const std::string j = writeExportJson(twoNodeBeam());
  EXPECT_NE(j.find("\"space\": \"2-D\""), std::string::npos);
  EXPECT_NE(j.find("\"dofs\": [\"dx\", \"dy\", \"rz\"]"), std::string::npos);
  // The lists hold DOFs 1, 2 and 6 only, so reaction slots 2 and 6 appear as the second and third
  // values.
  EXPECT_NE(j.find("{\"number\": 1, \"coordinates\": [0, 0, 0], \"displacements\": [0, 0, 0], "
                   "\"reactions\": [0, 10, 30]}"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"displacements\": [0, -0.0045, -0.00225], \"reactions\": null"), std::string::npos) << j;
  EXPECT_NE(j.find("\"end_forces\": [[0, 10, 30], [0, -10, 0]]"), std::string::npos) << j;
  // The quoted key "x" is written once per station, so counting it counts the stations.
  EXPECT_EQ(count(j, "\"x\": "), 3u);
}

TEST(ResultExport, CsvHasANodeTableThenABlankRowThenOneRowPerElementEnd) {
  const std::string c = writeExportCsv(twoNodeBeam());
  // The whole text is compared, so column order and line ends are fixed as well. Node 3 has no
  // support: the three commas after -0.00225 are its three empty reaction fields.
  EXPECT_EQ(c,
            "node,x,y,z,dx,dy,rz,Rx,Ry,RMz\n"
            "1,0,0,0,0,0,0,0,10,30\n"
            "3,3,0,0,0,-0.0045,-0.00225,,,\n"
            "\n"
            "element,node,Fx,Fy,Mz\n"
            "7,1,0,10,30\n"
            "7,3,0,-10,0\n");
}

TEST(ResultExport, VtuHasAVertexPerNodeAndALinePerSegmentBetweenStations) {
  const std::string v = writeExportVtu(twoNodeBeam());
  // 2 nodes + 3 stations; 2 vertices + 2 segments.
  EXPECT_NE(v.find("<Piece NumberOfPoints=\"5\" NumberOfCells=\"4\">"), std::string::npos) << v;
  EXPECT_NE(v.find("Name=\"displacement\" NumberOfComponents=\"3\""), std::string::npos);
  EXPECT_NE(v.find("Name=\"Mz\""), std::string::npos);
  EXPECT_NE(v.find("Name=\"end_forces_1\" NumberOfComponents=\"3\""), std::string::npos);
  EXPECT_EQ(v.find("end_forces_3"), std::string::npos) << "no element has a third node";
  // Cell order is part of the check: the vertices of the nodes come before the lines of the
  // elements.
  EXPECT_NE(v.find("          1 1 3 3\n"), std::string::npos) << "types: vertex, vertex, line, line\n" << v;
}

TEST(ResultExport, VtuWarpsANodeWithItsOwnAxesByItsGlobalDisplacement) {
  ExportModel m = twoNodeBeam();
  // Node 3 on a roller along its own x axis at 90 degrees: it moves 0.002
  // along that axis, which is global y.
  ExportNode& b = m.nodes[1];
  // Clearing the array also removes the rotation from the node's own values, which is why the JSON
  // check at the end expects 0 for rz while the VTU still shows -0.00225.
  b.displacement = {};
  b.displacement[1] = 0.002f;
  b.globalDisplacement = {};
  b.globalDisplacement[2] = 0.002f;
  b.globalDisplacement[6] = -0.00225f;
  const std::string v = writeExportVtu(m);
  const size_t at = v.find("Name=\"displacement\"");
  ASSERT_NE(at, std::string::npos);
  // Three values per point, nodes first: 0 0 0 for node 1, then 0 0.002 0 for node 3. The text
  // ends in a space because the stations' values continue the same row of twelve.
  const std::string moved = "          0 0 0 0 0.002 0 ";  // node 1 at rest, node 3 up
  // Comparison starts after the newline that ends the opening tag, which is where the first row of
  // values begins.
  EXPECT_EQ(v.compare(v.find('\n', at) + 1, moved.size(), moved), 0) << v.substr(at, 200);
  const size_t rot = v.find("Name=\"rotation\"");
  const std::string turned = "          0 0 0 0 0 -0.00225 ";
  EXPECT_EQ(v.compare(v.find('\n', rot) + 1, turned.size(), turned), 0) << v.substr(rot, 200);
  EXPECT_NE(writeExportJson(m).find("\"displacements\": [0.002, 0, 0]"), std::string::npos)
      << "JSON keeps the node's own axes, as printdispl";
}

}  // namespace
}  // namespace velor
