#include "plot/plot_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/test_harness.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "plot/plot_groups.h"
#include "plot/png_export.h"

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

TEST(PlotPicture, PortalFrameInTheXyView) {
  PlotRun r;
  r.run("X\nQ\n", example("portal_frame") + "plot U\n");
  ASSERT_FALSE(r.shots.empty());
  expectPicture(r.last(), "portal_xy");
}

TEST(PlotPicture, SpaceFrameInPerspectiveTurned30DegreesAboutZ) {
  PlotRun r;
  r.run("O\nQ\nQ\n", std::string(kTableFrame) + "plot 30 0 0\n");
  ASSERT_FALSE(r.shots.empty());
  expectPicture(r.last(), "space_frame_perspective");
}

TEST(PlotPicture, DeformedCantilever) {
  PlotRun r;
  r.run("X\nU\nQ\n", example("cantilever") + "plot U\n");
  ASSERT_FALSE(r.shots.empty());
  EXPECT_EQ(r.menu().substr(0, 22), "_  shape  Column   1/ ");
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
  // Mode shapes x = inv(Mu) v of the simply supported beam; the lowest
  // modes stand last, so C steps from column 1 round to columns 12 and 11.
  std::string model = example("vibration");
  model += "mult Mi V X\nplot X\n";
  std::string keys = "X\nU\n";
  for (int k = 1; k <= 11; ++k) keys += "C\n";
  PlotRun r;
  r.run(keys + "Q\n", model);
  ASSERT_FALSE(r.shots.empty());
  const Canvas& first = r.last();
  EXPECT_EQ(first.textRow(1).substr(0, 24), "_  shape  Column  12/ 12");
  expectPicture(first, "vibration_mode1");
  std::string keys2 = "X\nU\n";
  for (int k = 1; k <= 10; ++k) keys2 += "C\n";
  PlotRun r2;
  r2.run(keys2 + "Q\n", model);
  EXPECT_EQ(r2.menu().substr(0, 24), "_  shape  Column  11/ 12");
  expectPicture(r2.last(), "vibration_mode2");
}

}  // namespace
}  // namespace velor
