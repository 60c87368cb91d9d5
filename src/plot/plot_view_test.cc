#include "plot/plot_view.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/test_harness.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "plot/plot_groups.h"
#include "graphics/png_export.h"

namespace velor {
namespace {

using testing::TestSession;

// Keeps a copy of the picture at every show and reads the keys from the
// scripted console, like the keys-only display.
class RecordingDisplay : public PlotDisplay {
 public:
  RecordingDisplay(Console& con, std::vector<Canvas>& shots, int& leaves)
      : con_(con), shots_(shots), leaves_(leaves) {}
  void show(const Canvas& c) override { shots_.push_back(c); }
  std::optional<Key> readKey() override { return con_.readKey(); }
  void leave() override { ++leaves_; }

 private:
  Console& con_;
  std::vector<Canvas>& shots_;
  int& leaves_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An example's command file without its stop line.
std::string example(const std::string& name) {
  std::string text = slurp(std::string(VELOR_SOURCE_DIR) + "/examples/" + name + ".dat");
  const size_t at = text.rfind("\nstop");
  if (at != std::string::npos) text.resize(at + 1);
  return text;
}

struct PlotRun {
  TestSession t;
  std::vector<Canvas> shots;
  int leaves = 0;
  PlotRun() {
    t.s.plot.makeDisplay = [this](Session& s) {
      return std::make_unique<RecordingDisplay>(s.screen.con, shots, leaves);
    };
  }
  int run(const std::string& keys, const std::string& commands) {
    t.keys(keys);
    return t.run(commands);
  }
  const Canvas& last() const { return shots.back(); }
  // The 12 panel columns of text row r in the last picture.
  std::string panel(int r) const { return last().textRow(r).substr(68, 12); }
  std::string menu() const { return last().textRow(1); }
};

// --- Pictures compared pixel for pixel with reviewed references -----------

std::string referencePath(const std::string& name) { return std::string(VELOR_TEST_DATA) + "/plot/" + name + ".png"; }

// VELOR_PLOT_UPDATE=1 rewrites the reference (look at it before committing).
void expectPicture(const Canvas& c, const std::string& name) {
  const std::string ref = referencePath(name);
  if (const char* u = std::getenv("VELOR_PLOT_UPDATE"); u && std::string(u) == "1") {
    std::filesystem::remove(ref);
    ASSERT_EQ(writeCanvasPng(c, ref), "");
    return;
  }
  Canvas want;
  ASSERT_TRUE(readCanvasPng(ref, want)) << "no reference picture " << ref << " (VELOR_PLOT_UPDATE=1 makes it)";
  ASSERT_EQ(want.width(), c.width());
  ASSERT_EQ(want.height(), c.height());
  int differ = 0, fx = -1, fy = -1;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (want.pixel(x, y) != c.pixel(x, y) && differ++ == 0) fx = x, fy = y;
  if (differ) {
    const std::string got = std::string(VELOR_BUILD_DIR) + "/" + name + ".actual.png";
    std::filesystem::remove(got);
    writeCanvasPng(c, got);
    ADD_FAILURE() << differ << " pixels differ from " << ref << ", the first at (" << fx << "," << fy
                  << "); the picture drawn is " << got;
  }
}

// A space frame of four columns along z standing on a square of ground beams and carrying another.
constexpr char kTableFrame[] =
    "ndspace 3\n"
    "nodepoint 1 0. 0. 0.\nnodepoint 2 4. 0. 0.\nnodepoint 3 4. 4. 0.\nnodepoint 4 0. 4. 0.\n"
    "nodepoint 5 0. 0. 3.\nnodepoint 6 4. 0. 3.\nnodepoint 7 4. 4. 3.\nnodepoint 8 0. 4. 3.\n"
    "beam2 1 1 1 1 5\nbeam2 2 1 1 2 6\nbeam2 3 1 1 3 7\nbeam2 4 1 1 4 8\n"
    "beam2 5 1 1 5 6\nbeam2 6 1 1 6 7\nbeam2 7 1 1 7 8\nbeam2 8 1 1 8 5\n"
    "beam2 9 1 1 1 2\nbeam2 10 1 1 2 3\nbeam2 11 1 1 3 4\nbeam2 12 1 1 4 1\n";

// The portal of the display and braille tests (no supports, no loads).
TEST(PlotPicture, PortalFrameInTheXyView) {
  PlotRun r;
  r.run("X\nQ\n", slurp(std::string(VELOR_TEST_DATA) + "/plot/portal_model.dat") + "plot\n");
  ASSERT_FALSE(r.shots.empty());
  expectPicture(r.last(), "portal_xy");
}

// The solved portal: fixed feet, the loads at the top corners as arrows,
// the reactions at the feet as arrows and arcs with their values.
TEST(PlotPicture, PortalFrameWithSupportsLoadsAndReactions) {
  PlotRun r;
  r.run("X\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_FALSE(r.shots.empty());
  expectPicture(r.last(), "portal_symbols");
}

// Key D: the force diagrams of the portal frame with its uniform load,
// N, Vy and Mz in turn and then none; the moment hangs on the tension side,
// the beam's parabola with its values at the ends and at the maximum.
TEST(PlotPicture, PortalFrameForceDiagramsByKeyD) {
  PlotRun r;
  r.run("X\nD\nD\nD\nD\nQ\n", example("portal_mload") + "plot U\n");
  // The start, X, four times D.
  ASSERT_GE(r.shots.size(), 6u);
  auto count = [](const Canvas& c, int colour) {
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) n += c.pixel(x, y) == colour;
    return n;
  };
  constexpr int kDiagram = 3;  // cyan, a colour nothing else of the view uses
  const Canvas& plain = r.shots[1];
  EXPECT_EQ(count(plain, kDiagram), 0);
  for (size_t k = 2; k <= 4; ++k) EXPECT_GT(count(r.shots[k], kDiagram), 200) << "shot " << k;
  EXPECT_EQ(count(r.shots[5], kDiagram), 0) << "the fourth D in 2-D turns the diagram off";
  EXPECT_NE(r.shots[4].textRow(1).find(" Diagram Mz"), std::string::npos) << r.shots[4].textRow(1);
  expectPicture(r.shots[4], "portal_mload_mz");
}

TEST(PlotPicture, KeyDWithoutDisplacementsSaysSo) {
  PlotRun r;
  r.run("X\nD\nQ\n", example("portal_mload") + "plot\n");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_NE(r.shots[2].textRow(1).find("no force diagram"), std::string::npos) << r.shots[2].textRow(1);
}

TEST(PlotPicture, SpaceFrameInPerspectiveTurned30DegreesAboutZ) {
  PlotRun r;
  r.run("O\nQ\nQ\n", std::string(kTableFrame) + "plot 30 0 0\n");
  ASSERT_FALSE(r.shots.empty());
  expectPicture(r.last(), "space_frame_depth_view");
}

TEST(PlotPicture, DeformedCantilever) {
  PlotRun r;
  r.run("X\nU\nQ\n", example("cantilever") + "plot U\n");
  ASSERT_FALSE(r.shots.empty());
  EXPECT_EQ(r.menu().substr(0, 27), "_ XY    shape Column   1/  ");
  expectPicture(r.last(), "cantilever_deformed");
}

TEST(PlotPicture, PlotGroupOutlineWithItsLabel) {
  PlotRun r;
  r.run("X\nE\nQ\n",
        "nodepoint 1 0. 0.\nnodepoint 2 4. 0.\nnodepoint 3 4. 3.\nnodepoint 4 0. 3.\nnodepoint 5 2. 1.5\n"
        "beam2 1 1 1 1 5\nplotgroup 7 1 2 3 4 1\nplot\n");
  ASSERT_FALSE(r.shots.empty());
  expectPicture(r.last(), "plot_group");
}

TEST(PlotPicture, FirstAndSecondVibrationModes) {
  // Mode shapes x = inv(Mu) y of the simply supported beam, taken in the
  // flexibility form: the lowest mode stands first, the second next.
  const std::string model = example("vibration") + "plot X\n";
  PlotRun r;
  r.run("X\nU\nQ\n", model);
  ASSERT_FALSE(r.shots.empty());
  EXPECT_EQ(r.last().textRow(1).substr(0, 29), "_ XY    shape Column   1/ 12 ");
  expectPicture(r.last(), "vibration_mode1");
  PlotRun r2;
  r2.run("X\nU\nC\nQ\n", model);
  ASSERT_FALSE(r2.shots.empty());
  EXPECT_EQ(r2.menu().substr(0, 29), "_ XY    shape Column   2/ 12 ");
  expectPicture(r2.last(), "vibration_mode2");
}


// The headless examples of the README, run as written by the shell: the
// lines that make job.dat first, then each `printf ... | build/velor` line;
// each must leave the next velorNNN.png, and that picture must be what the
// view shows after the same keys in this process.
TEST(PlotPicture, ReadmeHeadlessExamplesLeaveThePictureOfTheirKeys) {
  const char* bin = std::getenv("VELOR_BIN");
  if (!bin) GTEST_SKIP() << "VELOR_BIN is not set";
  std::vector<std::string> makers, runs;
  {
    std::istringstream readme(slurp(std::string(VELOR_SOURCE_DIR) + "/README.md"));
    std::string line;
    while (std::getline(readme, line)) {
      const size_t at = line.find_first_not_of(' ');
      if (at == std::string::npos) continue;
      line.erase(0, at);
      if (line.rfind("sed ", 0) == 0 && line.find("> job.dat") != std::string::npos) makers.push_back(line);
      if (line.rfind("printf '", 0) == 0 && line.find("| build/velor job.dat") != std::string::npos) runs.push_back(line);
    }
  }
  ASSERT_FALSE(makers.empty());
  ASSERT_GE(runs.size(), 2u);
  TestSession scratch;  // an empty folder that goes afterwards
  const std::string dir = scratch.dir();
  namespace fs = std::filesystem;
  fs::create_directory_symlink(fs::path(bin).parent_path(), dir + "/build");
  fs::create_directory_symlink(std::string(VELOR_SOURCE_DIR) + "/examples", dir + "/examples");
  auto sh = [&](const std::string& line) {
    const std::string command = "cd '" + dir + "' && { " + line + "\n} >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  for (const std::string& m : makers) ASSERT_EQ(sh(m), 0) << m;
  const std::string job = slurp(dir + "/job.dat");
  ASSERT_NE(job.find("plot U"), std::string::npos);
  for (size_t k = 0; k < runs.size(); ++k) {
    const std::string& line = runs[k];
    EXPECT_EQ(sh(line), 0) << line;
    char name[16];
    std::snprintf(name, sizeof name, "velor%03d.png", static_cast<int>(k + 1));
    Canvas written;
    ASSERT_TRUE(readCanvasPng(dir + "/" + name, written)) << line << " left no " << name;
    // The keys of the printf string: its first line answers the start-up
    // question; the picture is the one on the screen when W is pressed.
    const size_t open = line.find('\''), close = line.find('\'', open + 1);
    std::string keys = line.substr(open + 1, close - open - 1);
    for (size_t at; (at = keys.find("\\n")) != std::string::npos;) keys.replace(at, 2, "\n");
    keys.erase(0, keys.find('\n') + 1);
    const size_t w = keys.find("W\n");
    ASSERT_NE(w, std::string::npos) << line;
    PlotRun r;
    std::string commands = job.substr(0, job.find("plot U"));
    r.run(keys.substr(0, w) + "Q\n", commands + "plot U\n");
    ASSERT_FALSE(r.shots.empty());
    int differ = 0;
    for (int y = 0; y < written.height(); ++y)
      for (int x = 0; x < written.width(); ++x) differ += written.pixel(x, y) != r.last().pixel(x, y);
    EXPECT_EQ(differ, 0) << line;
    // A view was drawn: the menu no longer offers the views as on entry.
    EXPECT_EQ(r.menu().find("[Xy Zx zY perspecTive"), std::string::npos) << line << "\n" << r.menu();
  }
}

// --- The deformed shape's scale, symbols, numbers and exported pictures -------

// Pixels of colour c in the picture, and whether any lies on the window's
// outermost rows or columns (a shape running out of the window).
struct ColourCount {
  int pixels = 0;
  bool atEdge = false;
};
ColourCount colourIn(const Canvas& c, int colour) {
  ColourCount k;
  for (int y = c.viewTop(); y <= c.viewBottom(); ++y)
    for (int x = c.viewLeft(); x <= c.viewRight(); ++x)
      if (c.pixel(x, y) == colour) {
        ++k.pixels;
        if (x <= c.viewLeft() + 1 || x >= c.viewRight() - 1 || y <= c.viewTop() + 1 || y >= c.viewBottom() - 1)
          k.atEdge = true;
      }
  return k;
}

// A simply supported span of one element under its fixed-end loads: both
// nodes held, only their rotations free.  The shape is the cubic those
// rotations give, at a tenth of the model radius, and > doubles it.
constexpr char kTurningSpan[] =
    "nodepoint 1 0.0 0.0\nnodepoint 2 4.0 0.0\nmaterial 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
    "beam2 1 1 1 1 2\ndbc 1 0.0 0.0\ndbc 2 0.0 0.0\n"
    "ef 1 1 0.0 20.0\nem 1 1 13.333333\nef 1 2 0.0 20.0\nem 1 2 -13.333333\n"
    "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n";

TEST(PlotShape, ASpanWhoseNodesOnlyTurnIsDrawnBentAtTheDefaultScale) {
  PlotRun r;
  r.run("X\nU\n>\nQ\n", std::string(kTurningSpan) + "plot U\n");
  ASSERT_GE(r.shots.size(), 4u);
  const ColourCount one = colourIn(r.shots[2], 14);
  EXPECT_GT(one.pixels, 100) << "no deformed shape drawn";
  EXPECT_FALSE(one.atEdge) << "the shape runs out of the window";
  EXPECT_EQ(r.shots[2].textRow(1).find("Scale 0.000E+00"), std::string::npos) << r.shots[2].textRow(1);
  // Doubled, the picture changes.
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 533; ++x) differ += r.shots[2].pixel(x, y) != r.shots[3].pixel(x, y);
  EXPECT_GT(differ, 50);
  expectPicture(r.shots[2], "turning_span");
}

// The braced frame's first mode, where the slender beams' rotations are
// thousands of times their translations: at the default scale the curves
// stay inside the window.
TEST(PlotShape, TheBracedFramesFirstModeStaysInsideTheWindow) {
  std::string model = example("braced_frame") + "invert Mu Mi\nmult Mi V X\nplot X W\n";
  PlotRun r;
  r.run("X\nU\nQ\n", model);
  ASSERT_FALSE(r.shots.empty());
  const ColourCount k = colourIn(r.last(), 14);
  EXPECT_GT(k.pixels, 100);
  EXPECT_FALSE(k.atEdge) << "the shape runs out of the window";
  // The frequency of the mode beside it, from W's second column.
  PlotRun direct;
  direct.run("X\nU\nG\nQ\n", model);
  std::ifstream svg(direct.t.path("velor001.svg"));
  std::stringstream text;
  text << svg.rdbuf();
  EXPECT_NE(text.str().find(">f = "), std::string::npos) << "no frequency in the picture";
  expectPicture(r.last(), "braced_frame_mode1");
}

// Groups draw in their own colour and dashes, never as members; with the
// shape on they follow it (the member's curve, not a straight chord).
TEST(PlotShape, GroupsHaveTheirOwnLookAndFollowTheShape) {
  PlotRun r;
  r.run("X\nU\nQ\n", example("portal_frame") + "plotgroup 9 1 3 4 2\nplot U\n");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_GT(colourIn(r.shots[1], 9).pixels, 100) << "the group is not in its own colour";
  // Deformed: the group's line lies on the members' curves, so its
  // pixels (blue) sit where the yellow shape is, not on the straight chords.
  const Canvas& c = r.shots[2];
  int onShape = 0, group = 0;
  for (int y = c.viewTop(); y <= c.viewBottom(); ++y)
    for (int x = c.viewLeft(); x <= c.viewRight(); ++x) {
      if (c.pixel(x, y) != 9) continue;
      ++group;
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) near = c.pixel(x + dx, y + dy) == 14;
      onShape += near;
    }
  ASSERT_GT(group, 50);
  EXPECT_GT(onShape, group * 9 / 10) << onShape << " of " << group;
}

// Supports, loads, reactions and numbers are in their classes, on the
// screen and in the exported SVG, which also rasterises like the canvas.
TEST(PlotSymbolsTest, TheSolvedPortalShowsSupportsLoadsReactionsAndNumbersAndGWritesThem) {
  PlotRun r;
  r.run("X\nG\nL\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_GE(r.shots.size(), 4u);
  EXPECT_NE(r.shots[2].textRow(1).find("G: pictures written to velor001.svg and velor001.pdf"), std::string::npos)
      << r.shots[2].textRow(1);
  EXPECT_NE(r.t.printFile().find(" G: pictures written to velor001.svg and velor001.pdf"), std::string::npos);
  EXPECT_GT(colourIn(r.shots[1], 10).pixels, 20) << "no supports";
  EXPECT_GT(colourIn(r.shots[1], 12).pixels, 20) << "no loads";
  EXPECT_GT(colourIn(r.shots[1], 13).pixels, 20) << "no reactions";
  EXPECT_GT(colourIn(r.shots[1], 11).pixels, 10) << "no node numbers";
  EXPECT_EQ(colourIn(r.shots[3], 11).pixels, 0) << "L leaves the node numbers on";
  std::ifstream in(r.t.path("velor001.svg"));
  std::stringstream svg;
  svg << in.rdbuf();
  const std::string text = svg.str();
  auto group = [&](const std::string& cls) {
    const size_t at = text.find("<g class=\"" + cls + "\"");
    if (at == std::string::npos) return std::string();
    return text.substr(at, text.find("</g>", at) - at);
  };
  for (const char* cls : {"members", "nodes", "supports", "loads", "reactions", "labels", "deformed", "groups", "diagram"})
    EXPECT_NE(text.find(std::string("<g class=\"") + cls + "\""), std::string::npos) << cls;
  for (const char* cls : {"members", "supports", "loads", "reactions", "labels"})
    EXPECT_TRUE(group(cls).find("<polyline") != std::string::npos || group(cls).find("<text") != std::string::npos)
        << cls;
  // The node and element numbers as texts.
  for (const char* number : {">1</text>", ">2</text>", ">3</text>", ">4</text>"})
    EXPECT_NE(group("labels").find(number), std::string::npos) << number;
  // Reaction values as texts (the node panel's -5.0154, 17.040, 11.159).
  for (const char* value : {">-5.02E+00<", ">1.70E+01<", ">1.12E+01<"})
    EXPECT_NE(group("reactions").find(value), std::string::npos) << value;
  EXPECT_TRUE(std::filesystem::exists(r.t.path("velor001.pdf")));
  // The next picture of either kind takes the next number.
  PlotRun again;
  again.t.keys("X\nW\nQ\n");
  std::filesystem::copy(r.t.path("velor001.svg"), again.t.path("velor001.svg"));
  again.t.run(example("portal_frame") + "plot U\n");
  EXPECT_TRUE(std::filesystem::exists(again.t.path("velor002.png")));
}

// A picture taken right after another shows the view's own menu line, not
// the notice of the picture before it (its file name); W's PNG likewise.
TEST(PlotSymbolsTest, APictureAfterAPictureShowsTheMenuLineNotTheLastNotice) {
  PlotRun r;
  r.run("X\nW\nG\nW\nQ\n", example("portal_frame") + "plot U\n");
  std::ifstream in(r.t.path("velor002.svg"));
  std::stringstream svg;
  svg << in.rdbuf();
  const std::string text = svg.str();
  const size_t at = text.find("<g class=\"menu\"");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string menu = text.substr(at, text.find("</g>", at) - at);
  EXPECT_EQ(menu.find("picture written"), std::string::npos) << menu;
  EXPECT_NE(menu.find("view/plot"), std::string::npos) << menu;
  // The PNG of the second W has the menu bar of the first picture.
  Canvas first, third;
  ASSERT_TRUE(decodeCanvasPng(slurp(r.t.path("velor001.png")), first));
  ASSERT_TRUE(decodeCanvasPng(slurp(r.t.path("velor003.png")), third));
  for (int y = 0; y < Canvas::kGlyphHeight; ++y)
    ASSERT_TRUE(std::equal(first.row(y), first.row(y) + first.width(), third.row(y))) << "menu row, pixel row " << y;
}

// G's SVG drawn by rsvg-convert shows every line of the screen where the
// screen has it (texts aside: their fonts differ), and a further layer set
// by PlotState::drawDiagram is drawn on the screen and lands in `diagram`.
TEST(PlotSymbolsTest, TheExportedSvgRasterisedShowsTheScreensLinesAndTheDiagramLayer) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  PlotRun r;
  r.t.s.plot.drawDiagram = [](PlotPen& pen, const PlotScene& scene) {
    pen.colour(5);
    pen.line(scene.project(scene.x[1]), scene.project(scene.x[4]));
  };
  r.run("X\nU\nG\nQ\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_GE(r.shots.size(), 3u);
  const Canvas& screen = r.shots[2];
  EXPECT_GT(colourIn(screen, 5).pixels, 100) << "the diagram layer is not drawn";
  const std::string svgPath = r.t.path("velor001.svg"), pngPath = r.t.path("svg.png");
  std::ifstream in(svgPath);
  std::stringstream svg;
  svg << in.rdbuf();
  const std::string text = svg.str();
  const size_t diagram = text.find("<g class=\"diagram\"");
  ASSERT_NE(diagram, std::string::npos);
  EXPECT_NE(text.substr(diagram, text.find("</g>", diagram) - diagram).find("stroke=\"#aa00aa\""), std::string::npos);
  ASSERT_EQ(std::system(("rsvg-convert -o '" + pngPath + "' '" + svgPath + "'").c_str()), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, pngPath.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 640u);
  // The cells of the texts drawn into the picture are left out.
  std::vector<bool> textCell(640 * 480, false);
  for (const CanvasLabel& l : screen.labels())
    for (int y = l.y - 1; y < l.y + 17; ++y)
      for (int x = l.x - 1; x < l.x + 9; ++x)
        if (x >= 0 && y >= 0 && x < 640 && y < 480) textCell[static_cast<size_t>(y) * 640 + x] = true;
  auto lit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= 640 || y >= 480) return false;
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return p[0] + p[1] + p[2] > 90;
  };
  int lines = 0, missing = 0;
  for (int y = screen.viewTop(); y <= screen.viewBottom(); ++y)
    for (int x = screen.viewLeft(); x <= screen.viewRight(); ++x) {
      if (screen.pixel(x, y) == 0 || textCell[static_cast<size_t>(y) * 640 + x]) continue;
      ++lines;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = lit(x + dx, y + dy);
      missing += !near;
    }
  ASSERT_GT(lines, 1000);
  EXPECT_LT(missing, lines / 100) << missing << " of " << lines << " line pixels are not in the SVG";
}

TEST(PlotKeys, SilentKeysSayWhyAndTheAnswerToPressAKeyIsNotSwallowed) {
  PlotRun r;
  r.run("S\nX\nN\nS\nU\nQ\nC\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_GE(r.shots.size(), 8u);  // the empty view, then one a key
  EXPECT_NE(r.shots[1].textRow(1).find("S: choose a view first"), std::string::npos) << r.shots[1].textRow(1);
  EXPECT_NE(r.shots[5].textRow(1).find("U: works in the view menu; Esc leaves stepping first"), std::string::npos)
      << r.shots[5].textRow(1);
  EXPECT_NE(r.shots[7].textRow(1).find("C: the deformed shape is not shown (U shows it)"), std::string::npos)
      << r.shots[7].textRow(1);
  // Between two nodes: Down answers "Press a key!" and already steps on.
  PlotRun m;
  m.run("X\nN\nF\nX\n<Down>\nQ\nQ\n", "nodepoint 1 0. 0.\nnodepoint 2 2. 0.\nbar2 1 1 1 1 2\nplot\n");
  ASSERT_GE(m.shots.size(), 6u);
  EXPECT_EQ(m.shots[5].textRow(2).substr(68, 12), "   2   1/044");
}

TEST(PlotKeys, AnAbsentMatrixIsAWarning) {
  const testing::ProgramRun run = testing::runProgram("nodepoint 1 0.0 0.0\nnodepoint 2 1.0 0.0\nbar2 1 1 1 1 2\nplot NOPE\nstop\n", "y\nQ\n",
                                    {"--headless"});
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_NE(run.printFile.find(" No Displacement Matrix"), std::string::npos);
  EXPECT_NE(run.errors.find("No Displacement Matrix NOPE"), std::string::npos) << run.errors;
}

// --- Panels through the keys ---------------------------------------------------

// Rows 2..last of the panel in one picture.
std::vector<std::string> panelRows(const Canvas& c, int from, int to) {
  std::vector<std::string> rows;
  for (int r = from; r <= to; ++r) rows.push_back(c.textRow(r).substr(68, 12));
  return rows;
}

TEST(PlotPanel, NodeWithLoadsAndReactionsCellByCell) {
  PlotRun r;
  // Node 1 (a support), its second page; then node 3 (loaded), second page.
  r.run("X\nN\nS\nD\n<PgDn>\n<Esc>\n<Down>\n<Down>\nD\n<PgDn>\nQ\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_EQ(r.shots.size(), 13u);
  const std::vector<std::string> node1 = {
      "   1   1/044", "Coordinates ", "       0.000", "       0.000", "       0.000", "Translation ",
      "  dx     7  ", "  dy     8  ", "  dz        ", "Rotation    ", "  rx        ", "  ry        ",
      "  rz     9  ", "Displacement", " 0.00000E+00", " 0.00000E+00", "  ..........", "  ..........",
      "  ..........", " 0.00000E+00", "            "};
  EXPECT_EQ(panelRows(r.shots[3], 2, 22), node1);
  EXPECT_EQ(r.shots[3].textRow(1).substr(0, 23), "   View [STEP Find Data");
  // The reactions agree with those of the reactions command (K from
  // femassembly), which the print file holds: -5.0154 17.040 11.159.
  const std::vector<std::string> node1page2 = {
      "   1  24/044", "Loads       ", "      ......", "      ......", "      ......", "      ......",
      "      ......", "      ......", "Force Vector", " 0.00000E+00", " 0.00000E+00", "  ..........",
      "  ..........", "  ..........", " 0.00000E+00", "Reactions   ", "-0.50154E+01", " 0.17040E+02",
      "  ..........", "  ..........", "  ..........", " 0.11159E+02"};
  EXPECT_EQ(panelRows(r.shots[5], 2, 23), node1page2);
  EXPECT_EQ(r.shots[5].textRow(1).substr(0, 23), "   View [step find DATA");
  EXPECT_NE(r.t.printFile().find("   1-0.50154E+01 0.17040E+02                                     0.11159E+02"),
            std::string::npos);
  const std::vector<std::string> node3page2 = {
      "   3  24/044", "Loads       ", " 0.10000E+02", "-0.20000E+02", " 0.00000E+00", " 0.00000E+00",
      " 0.00000E+00", " 0.00000E+00", "Force Vector", " 0.10000E+02", "-0.20000E+02", "  ..........",
      "  ..........", "  ..........", " 0.00000E+00", "Reactions   ", " not defined", " not defined",
      "  ..........", "  ..........", "  ..........", " not defined"};
  EXPECT_EQ(panelRows(r.shots[10], 2, 23), node3page2);
  // The displacements of node 3 on its first page: those printdispl gives.
  EXPECT_EQ(panelRows(r.shots[8], 16, 21),
            (std::vector<std::string>{" 0.17888E-02", "-0.34080E-04", "  ..........", "  ..........", "  ..........",
                                      "-0.22566E-03"}));
  EXPECT_EQ(r.leaves, 1);
}

TEST(PlotPanel, ElementSecondInTheEndLoadListShowsItsEndLoads) {
  PlotRun r;
  r.run("X\nE\nS\n<Down>\nD\n<PgDn>\n<End>\n<Esc>\nQ\nQ\n", example("fixed_end_forces") + "plot U\n");
  ASSERT_EQ(r.shots.size(), 10u);
  EXPECT_EQ(panelRows(r.shots[4], 2, 10),
            (std::vector<std::string>{"   2   1/052", " Material   ", "           1", " Geometric  ", " Properties ",
                                      "           1", "Displacement", "DOF disp rot", "NodePt     2"}));
  EXPECT_EQ(panelRows(r.shots[4], 24, 25), (std::vector<std::string>{"Member Force", "(Local xyz) "}));
  // Member forces as memberforc prints them, then the stored end loads.
  EXPECT_EQ(panelRows(r.shots[6], 2, 25),
            (std::vector<std::string>{"   2  24/052", "NodePt     2", " 0.00000E+00", "-0.16391E-05", "  ..........",
                                      "  ..........", "  ..........", "-0.20000E+02", "NodePt     3", " 0.00000E+00",
                                      " 0.20000E+02", "  ..........", "  ..........", "  ..........", "-0.14640E-05",
                                      "Force BCs   ", "NodePt     2", " 0.00000E+00", " 0.10000E+02", " 0.00000E+00",
                                      " 0.00000E+00", " 0.00000E+00", " 0.33333E+01", "NodePt     3"}));
  EXPECT_EQ(panelRows(r.shots[7], 2, 9),
            (std::vector<std::string>{"   2  47/052", " 0.00000E+00", " 0.10000E+02", " 0.00000E+00", " 0.00000E+00",
                                      " 0.00000E+00", "-0.33333E+01", "            "}));
}

TEST(PlotPanel, PlaceholdersWithoutADisplacementMatrix) {
  PlotRun r;
  r.run("X\nN\nS\nD\n<PgDn>\n<Esc>\nE\nD\n<PgDn>\nQ\nQ\n", example("portal_frame") + "plot\n");
  ASSERT_GE(r.shots.size(), 10u);
  EXPECT_EQ(panelRows(r.shots[3], 15, 21),
            (std::vector<std::string>{"Displacement", " ...........", " ...........", "  ..........", "  ..........",
                                      "  ..........", " ..........."}));
  EXPECT_EQ(panelRows(r.shots[5], 17, 23),
            (std::vector<std::string>{"Reactions   ", " ...........", " ...........", "  ..........", "  ..........",
                                      "  ..........", " ..........."}));
  // Element 1, second page: its member forces need U too.
  EXPECT_EQ(panelRows(r.shots[9], 2, 9),
            (std::vector<std::string>{"   1  24/037", "NodePt     1", " ...........", " ...........", "  ..........",
                                      "  ..........", "  ..........", " ..........."}));
}

constexpr char kTwoNodes[] = "nodepoint 1 0. 0.\nnodepoint 2 2. 0.\nbar2 1 1 1 1 2\n";

TEST(PlotFind, TwoEquidistantNodesGiveAMatchList) {
  PlotRun r;
  // The cursor starts at the centre, exactly between the two nodes.
  r.run("X\nN\nF\nX\n \n<Down>\n<Down>\n<Up>\nQ\nQ\n", std::string(kTwoNodes) + "plot\n");
  ASSERT_EQ(r.shots.size(), 10u);
  EXPECT_EQ(r.shots[3].textRow(1).substr(0, 23), "   View [Step FIND Data");
  EXPECT_EQ(panelRows(r.shots[4], 2, 4), (std::vector<std::string>{" 2 Matches  ", "            ", "Press a key!"}));
  EXPECT_EQ(r.shots[5].textRow(2).substr(68, 12), "   1   1/044");
  EXPECT_EQ(r.shots[6].textRow(2).substr(68, 12), "   2   1/044");
  EXPECT_EQ(r.shots[7].textRow(2).substr(68, 12), "   2   1/044");  // the last match: Down does nothing
  EXPECT_EQ(r.shots[8].textRow(2).substr(68, 12), "   1   1/044");
}

TEST(PlotFind, HighlightAndMarkerAreDrawnAndTakenBackWithXor) {
  PlotRun r;
  r.run("X\nN\nS\n<Down>\nQ\nQ\n", std::string(kTwoNodes) + "plot\n");
  ASSERT_EQ(r.shots.size(), 6u);
  const Canvas& one = r.shots[3];
  const Canvas& two = r.shots[4];
  // Node 1 stands at the left: a white 5 x 5 square, the 13 x 13 marker
  // around it; after stepping on, only the node's grey cross is left there:
  // no square and no marker (only the current item is marked).
  const int cx = 267, cy = 480 - 231;  // the origin of the plot window
  int left = -1;
  for (int x = 0; x < cx; ++x)
    if (one.pixel(x, cy) == 15) {
      left = x;
      break;
    }
  ASSERT_GT(left, 0);
  // The marker's left edge (white on black), then the square 4 pixels on.
  const int nodeX = left + 5;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      EXPECT_EQ(one.pixel(nodeX + dx, cy + dy), 15) << dx << "," << dy;
      EXPECT_EQ(two.pixel(nodeX + dx, cy + dy), dx == 0 || dy == 0 ? 7 : 0) << dx << "," << dy;
    }
  EXPECT_EQ(one.pixel(nodeX - 6, cy - 6), 0);   // the marker's corner is outside the outline
  EXPECT_EQ(one.pixel(nodeX - 5, cy - 5), 15);  // the outline
  EXPECT_EQ(two.pixel(nodeX - 5, cy - 5), 0);   // erased again
}

// --- The view driven directly --------------------------------------------------

struct DirectView {
  TestSession t;
  Canvas canvas;
  std::unique_ptr<KeysOnlyDisplay> display;
  PlotDisplacements none;
  std::unique_ptr<PlotView> view;
  explicit DirectView(const std::string& model) {
    t.run(model);
    requireFeModel(t.s);
    display = std::make_unique<KeysOnlyDisplay>(t.s.screen.con);
    view = std::make_unique<PlotView>(t.s, *display, canvas, none);
    view->start();
  }
  void keys(std::initializer_list<Key> ks) {
    for (Key k : ks) view->handleKey(k);
  }
};

Key ch(char c) { return Key{scan::forChar(c), c}; }
Key named(uint8_t code) { return Key{code, 0}; }

TEST(PlotGeometry, PlotWindowFollowsFromTheRaster) {
  DirectView d(kTwoNodes);
  EXPECT_EQ(d.view->halfWidth(), 267);   // W = 533
  EXPECT_EQ(d.view->halfHeight(), 231);  // H = 461
  EXPECT_DOUBLE_EQ(d.view->radius(), 1.0);
  d.view->chooseView(PlotView::View::Xy);
  // Half range 1 scaled by 1.2 and the aspect 533/461: 267 / 1.387 = 192.
  EXPECT_EQ(d.view->nodePoint(1).h, -192);
  EXPECT_EQ(d.view->nodePoint(2).h, 192);
  EXPECT_EQ(d.view->nodePoint(1).v, 0);
}

TEST(PlotGeometry, FlatModelInZxIsScaledByItsXExtent) {
  DirectView d("nodepoint 1 0. 0.\nnodepoint 2 4. 1.\nbar2 1 1 1 1 2\n");
  d.view->chooseView(PlotView::View::Zx);
  // Zx: z across (all 0), x up: scaled by e(x) = 2 alone.
  EXPECT_EQ(d.view->nodePoint(1).h, 0);
  EXPECT_EQ(d.view->nodePoint(1).v, 192);  // -(-2) / 2.4 * 231 = 192.5, truncated
  EXPECT_EQ(d.view->nodePoint(2).v, -192);
}

TEST(PlotGeometry, UndefinedNodeGoesToTheCornerAndOnePointModelGetsAFixedScale) {
  DirectView d("nodepoint 1 3. 3.\nbar2 1 1 1 1 9\n");
  d.view->chooseView(PlotView::View::Xy);
  const int undefinedIndex = 2;
  EXPECT_EQ(d.view->nodePoint(undefinedIndex).h, 267 - 6);
  EXPECT_EQ(d.view->nodePoint(undefinedIndex).v, 231 - 6);
  EXPECT_EQ(d.view->nodePoint(1).h, 0);
  EXPECT_EQ(d.view->nodePoint(1).v, 0);
  d.view->chooseView(PlotView::View::Perspective);
  EXPECT_EQ(d.view->nodePoint(1).h, 0);
}

TEST(PlotGeometry, PressingXTwiceDrawsTheSamePicture) {
  DirectView d(example("portal_frame"));
  d.keys({ch('X')});
  const Canvas first = d.view->canvas();
  d.keys({ch('X')});
  for (int y = 0; y < 480; ++y)
    ASSERT_EQ(std::memcmp(first.row(y), d.view->canvas().row(y), 640), 0) << "row " << y;
}

TEST(PlotFind, StepSizeStaysWithinOneToTen) {
  DirectView d(kTwoNodes);
  d.keys({ch('X'), ch('F')});
  EXPECT_EQ(d.view->stepSize(), 5);
  for (int k = 0; k < 8; ++k) d.keys({ch('-')});
  EXPECT_EQ(d.view->stepSize(), 1);
  d.keys({named(scan::kRight)});
  EXPECT_EQ(d.view->cursor().h, 1);
  for (int k = 0; k < 15; ++k) d.keys({ch('=')});
  EXPECT_EQ(d.view->stepSize(), 10);
  d.keys({named(scan::kUp)});
  EXPECT_EQ(d.view->cursor().v, -10);
  // The nearest node to the cursor now is node 2 at the right.
  for (int k = 0; k < 20; ++k) d.keys({named(scan::kRight)});
  d.keys({named(scan::kDown), ch('X')});
  EXPECT_EQ(d.view->matches(), std::vector<int>{2});
  EXPECT_EQ(d.view->current(), 2);
}

// W keeps the picture as it stands in the panel's scrolling too: the
// second page of node 1's panel, and the menu row names the file.
TEST(PlotPanel, WWritesTheScrolledPanelPage) {
  PlotRun r;
  r.run("X\nS\nD\n<PgDn>\nW\n<Esc>\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_GE(r.shots.size(), 7u);  // entry, X, S, D, PgDn, W, Esc
  const Canvas& scrolled = r.shots[4];
  EXPECT_EQ(scrolled.textRow(2).substr(68, 12), "   1  24/044");
  EXPECT_EQ(r.shots[5].textRow(1).substr(0, 37), " W: picture written to velor001.png  ");
  Canvas written;
  ASSERT_TRUE(readCanvasPng(r.t.path("velor001.png"), written));
  int differ = 0;
  for (int y = 0; y < written.height(); ++y)
    for (int x = 0; x < written.width(); ++x) differ += written.pixel(x, y) != scrolled.pixel(x, y);
  EXPECT_EQ(differ, 0);
  // Esc after W still ends the scrolling (back to stepping), and Q then
  // goes back to the view menu.
  EXPECT_NE(r.shots[6].textRow(1).find("[STEP Find Data]"), std::string::npos) << r.shots[6].textRow(1);
  EXPECT_EQ(r.leaves, 1);
}

// --- Entering, leaving and the end of the keys -------------------------------------

TEST(PlotEntry, WithoutNodepointsRefusesWithItsCode) {
  PlotRun r;
  EXPECT_EQ(r.run("", "material 1 2.0E8\nplot\n"), 1);
  EXPECT_NE(r.t.printFile().find("232"), std::string::npos);
  EXPECT_TRUE(r.shots.empty());
}

// No picture could be made: error 81, the screen and the model as they
// were, and every later plot refused at once without trying again.
TEST(PlotEntry, NoPictureGivesError81AndLaterPlotsAreRefusedAtOnce) {
  PlotRun r;
  int tries = 0;
  r.t.s.plot.makeDisplay = [&](Session&) -> std::unique_ptr<PlotDisplay> {
    ++tries;
    return nullptr;
  };
  r.t.keys("");
  r.t.run(std::string(kTwoNodes) + "setdof\n");
  requireFeModel(r.t.s);
  std::vector<unsigned char> block;
  {
    FeModel m(r.t.s);
    block.assign(m.bytes(), m.bytes() + blk::kBlockBytes);
  }
  EXPECT_EQ(r.run("fileinput\nfileinput\n", "plot\nplot 30 0 0\n"), 2) << r.t.printFile();
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(r.t.s.plot.graphicsUnavailable);
  const std::string prt = r.t.printFile();
  const size_t first = prt.find("Error_Code =   81");
  ASSERT_NE(first, std::string::npos) << prt;
  EXPECT_NE(prt.find("Error_Code =   81", first + 1), std::string::npos) << prt;
  requireFeModel(r.t.s);
  FeModel m(r.t.s);
  // The refused plot 30 0 0 stored no angle either.
  EXPECT_EQ(std::memcmp(m.bytes(), block.data(), blk::kBlockBytes), 0);
  EXPECT_EQ(r.leaves, 0);
}

TEST(PlotEntry, AbsentOrMisfitDisplacementMatrixIsSaidAndTheViewGoesOn) {
  PlotRun r;
  EXPECT_EQ(r.run("Q\nQ\n", example("portal_frame") + "plot Nothing\ndefine Z (5,1)\nplot Z\n"), 0);
  const std::string prt = r.t.printFile();
  EXPECT_NE(prt.find(" No Displacement Matrix"), std::string::npos);
  EXPECT_NE(prt.find(" Displacement matrix Z has   5 rows: the model has   6 free and  12 equations;"),
            std::string::npos);
  EXPECT_EQ(r.leaves, 2);
}

TEST(PlotEntry, DisplacementsOfAnEarlierNumberingAreNotShown) {
  // U was solved before the DOFs were numbered in another order: its rows
  // are other equations now.
  PlotRun r;
  EXPECT_EQ(r.run("Q\nQ\n", example("portal_frame") + "plot U\norderdof 3 2 1 6 5 4\nsetdof\nplot U\n"), 0);
  const std::string prt = r.t.printFile();
  // The reason goes on with what to run, then the view's choice.
  const std::string line = " Displacement matrix U was made before the equations were numbered again:";
  const auto at = prt.find(line);
  ASSERT_NE(at, std::string::npos) << prt;
  EXPECT_NE(prt.find("shown without displacements", at), std::string::npos) << prt;
  EXPECT_GT(at, prt.find(" orderdof"));
  EXPECT_EQ(r.leaves, 2);
}

// A U that belongs to no model (made before a change, or only set by
// setbc) is not drawn, and that counts as a warning for the exit status.
TEST(PlotEntry, DisplacementsOfNoModelAreAWarning) {
  struct Case {
    const char* change;
    const char* said;
  } cases[] = {
      {"material 1 1.0E8\n", " Displacement matrix U was made before the model changed"},
      {"f 4 5.0 0.0\n", " Displacement matrix U was made before the loads or supports changed"},
      {"setbc U F\n", " Displacement matrix U holds only the prescribed values setbc put in it"},
      {"", ""},
  };
  for (const Case& c : cases) {
    PlotRun r;
    r.run("", example("portal_frame"));
    const int warnings = r.t.s.ctl.warnings;
    const size_t from = r.t.printFile().size();
    r.run("Q\nQ\n", std::string(c.change) + "plot U\n");
    const std::string prt = r.t.printFile().substr(from);
    if (*c.said == 0) {
      EXPECT_EQ(r.t.s.ctl.warnings, warnings) << prt;
      EXPECT_EQ(prt.find("shown without displacements"), std::string::npos) << prt;
      continue;
    }
    EXPECT_NE(prt.find(c.said), std::string::npos) << c.change << prt;
    EXPECT_EQ(r.t.s.ctl.warnings, warnings + 1) << c.change << prt;
  }
}

TEST(PlotEntry, AnglesAreKeptWithTheModelAndSurviveWritefem) {
  PlotRun r;
  r.run("Q\n", std::string(kTableFrame) + "plot 30 0 0\nwritefem frame.fem\nresetvelor\nreadfem frame.fem\n");
  TestSession& t = r.t;
  requireFeModel(t.s);
  FeModel m(t.s);
  EXPECT_NEAR(static_cast<float>(plotAngle(m, 1)), 30.0f * kRadPerDeg, 1e-6);
  EXPECT_EQ(static_cast<float>(plotAngle(m, 2)), 0.0f);
  // A later plot without angles shows them in the orientation dialog.
  r.shots.clear();
  r.run("O\nQ\nQ\n", "plot\n");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(panelRows(r.shots[1], 2, 4), (std::vector<std::string>{"Angle about ", "  z  - axis ", "    30.00   "}));
  EXPECT_EQ(r.shots[1].textRow(1).substr(0, 50), "_  view/plot  [Xy Zx zY perspecTive ORIENTATION]  ");
}

// The dialog raises its own word in the view menu, whichever view or menu
// line it was opened from.
TEST(PlotEntry, OrientationDialogShowsOrientationInTheMenuFromAnyView) {
  const char* scripts[] = {"O\n", "X\nO\n", "T\nO\n", "X\nE\nO\n"};
  for (const char* keys : scripts) {
    PlotRun r;
    r.run(std::string(keys) + "Q\nQ\n", std::string(kTableFrame) + "plot\n");
    ASSERT_GE(r.shots.size(), 3u) << keys;
    EXPECT_EQ(r.shots[r.shots.size() - 2].textRow(1).substr(0, 79),
              "_  view/plot  [Xy Zx zY perspecTive ORIENTATION]  [Element Nodepoint]  esc/Quit")
        << keys;
    // Closed: the perspective view, under the menu line the user had.
    EXPECT_EQ(r.last().textRow(1).substr(0, 50), std::string(keys).find('E') == std::string::npos
                                                     ? "_  view/plot  [Xy Zx zY PERSPECTIVE Orientation]  "
                                                     : "   View [Step Find data] [l r x u d home end esc P")
        << keys;
  }
}

// W in the orientation dialog keeps the dialog's picture and leaves the
// dialog open: the next key still answers it.
TEST(PlotEntry, WInTheOrientationDialogWritesItsPicture) {
  PlotRun r;
  r.run("X\nO\nW\nZ\n30\nQ\nQ\n", std::string(kTableFrame) + "plot\n");
  ASSERT_GE(r.shots.size(), 5u);  // entry, X, the dialog, W, ...
  const Canvas& dialog = r.shots[2];
  EXPECT_EQ(dialog.textRow(2).substr(68, 12), "Angle about ");
  EXPECT_EQ(r.shots[3].textRow(1).substr(0, 35), " W: picture written to velor001.png");
  Canvas written;
  ASSERT_TRUE(readCanvasPng(r.t.path("velor001.png"), written));
  int differ = 0;
  for (int y = 0; y < written.height(); ++y)
    for (int x = 0; x < written.width(); ++x) differ += written.pixel(x, y) != dialog.pixel(x, y);
  EXPECT_EQ(differ, 0);
  requireFeModel(r.t.s);
  FeModel m(r.t.s);
  EXPECT_NEAR(static_cast<float>(plotAngle(m, 1)), 30.0f * kRadPerDeg, 1e-6);
}

TEST(PlotEntry, OrientationAnswersWithoutDigitsOrHugeAreHarmless) {
  PlotRun r;
  r.run("O\nZ\nabc\nY\n1e30\nX\n725\nQ\nQ\n", std::string(kTableFrame) + "plot\n");
  requireFeModel(r.t.s);
  FeModel m(r.t.s);
  EXPECT_EQ(static_cast<float>(plotAngle(m, 1)), 0.0f);  // no digits: unchanged
  EXPECT_TRUE(std::isfinite(static_cast<float>(plotAngle(m, 2))));
  EXPECT_NEAR(static_cast<float>(plotAngle(m, 3)), 5.0f * kRadPerDeg, 1e-5);  // 725 = 2 turns + 5
}

// Each script ends the keys in another state of the view.
TEST(PlotEntry, EndOfTheKeysInAnyStateLeavesCleanly) {
  const char* scripts[] = {"",           "X\n",          "O\n",         "O\nZ\n",      "X\nS\n",
                           "X\nF\n<Up>\n", "X\nS\nD\n",    "X\nN\nF\nX\n", "X\nU\n>\n",   "X\nE\nS\nD\n<PgDn>\n"};
  for (const char* keys : scripts) {
    PlotRun r;
    std::vector<std::string> before;
    std::vector<unsigned char> block;
    r.t.s.plot.makeDisplay = [&](Session& s) {
      for (int row = 1; row <= 25; ++row) before.push_back(s.screen.con.rowText(row));
      FeModel m(s);
      block.assign(m.bytes(), m.bytes() + blk::kBlockBytes);
      return std::make_unique<RecordingDisplay>(s.screen.con, r.shots, r.leaves);
    };
    r.run(keys, std::string(kTwoNodes) + "setdof\nplot\nnodepoint 3 1. 1.\n");
    EXPECT_EQ(r.leaves, 1) << keys;
    ASSERT_EQ(before.size(), 25u);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.t.s.screen.con.rowText(row), before[row - 1]) << keys << row;
    requireFeModel(r.t.s);
    FeModel m(r.t.s);
    EXPECT_EQ(std::memcmp(m.bytes(), block.data(), blk::kBlockBytes), 0) << keys;
    std::string why;
    EXPECT_TRUE(feModelConsistent(r.t.s, &why)) << keys << why;
    // The commands after plot were not run: the keys ended the run.
    EXPECT_EQ(m.map(blk::MapKind::Nodepoint, 3), 0) << keys;
    EXPECT_EQ(m.map(blk::MapKind::Nodepoint, 2), 2) << keys;
  }
}

// --- plotgroup -------------------------------------------------------------------

struct Groups {
  TestSession t;
  int run(const std::string& commands) { return t.run(commands); }
  std::vector<int> nodesOf(int g) {
    requireFeModel(t.s);
    FeModel m(t.s);
    std::vector<int> out;
    for (int j = 1; j <= plotGroupLength(m, g); ++j) out.push_back(m.nodeNumber(plotGroupNode(m, j, g)));
    return out;
  }
  int number(int g) {
    requireFeModel(t.s);
    FeModel m(t.s);
    return plotGroupNumber(m, g);
  }
};

TEST(PlotGroup, PlainAndKeywordFormsAndRepeatedNumbers) {
  Groups g;
  EXPECT_EQ(g.run("nodepoint 1 0. 0.\nnodepoint 2 1. 0.\nnodepoint 3 1. 1.\n"
                  "plotgroup 7 1 2 3 1\nplotgroup N 3 2 I 9\nplotgroup # 7 nodes 2 3\n"),
            0);
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 3);
  EXPECT_EQ(g.number(1), 7);
  EXPECT_EQ(g.nodesOf(1), (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(g.number(2), 9);
  EXPECT_EQ(g.nodesOf(2), (std::vector<int>{3, 2}));
  EXPECT_EQ(g.number(3), 7);  // the same number again makes another group
  EXPECT_EQ(g.nodesOf(3), (std::vector<int>{2, 3}));
}

TEST(PlotGroup, RefusesTooFewIntegersAnEleventhNodeAndA65thGroup) {
  Groups g;
  EXPECT_EQ(g.run("nodepoint 1 0. 0.\nplotgroup 7 1\n"), 1);
  EXPECT_NE(g.t.printFile().find("132"), std::string::npos);
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 0);
  EXPECT_EQ(g.run("plotgroup 7 1 2 3 4 5 6 7 8 9 10 11\n"), 1);
  EXPECT_NE(g.t.printFile().find("230"), std::string::npos);
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 0);
  std::string many;
  for (int k = 1; k <= 64; ++k) many += "plotgroup " + std::to_string(k) + " 1 1\n";
  EXPECT_EQ(g.run(many), 0);
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 64);
  EXPECT_EQ(g.run("plotgroup 65 1 1\n"), 1);
  EXPECT_NE(g.t.printFile().find("231"), std::string::npos);
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 64);
  EXPECT_EQ(g.run("resetvelor\n"), 0);
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 0);
}

TEST(PlotGroup, NewfilesWithACommandFileClearsThemWithTheModel) {
  Groups g;
  {
    std::ofstream next(g.t.path("next.dat"));
    next << "nodepoint 1 0. 0.\nnodepoint 2 1. 1.\nplotgroup 5 2 1 2\n";
  }
  EXPECT_EQ(g.run("nodepoint 1 0. 0.\nnodepoint 2 1. 1.\nplotgroup 4 1 2 1\nplotgroup 6 2 1 2\nnewfiles next.dat\n"), 0);
  // The new file's own group is the only one.
  EXPECT_EQ(g.t.s.fe.plotGroupCount(), 1);
  EXPECT_EQ(g.number(1), 5);
  EXPECT_EQ(g.nodesOf(1), (std::vector<int>{2, 1, 2}));
}

}  // namespace
}  // namespace velor
