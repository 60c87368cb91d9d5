#include "graphics/vector_picture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velor {
namespace {

// The groups of an SVG document by class, each with its elements' tags and
// the texts of its <text> elements: a small reader of the document as it is
// written (one element a line), independent of the writer.
struct SvgGroup {
  std::vector<std::string> elements;  // tag names, in order
  std::vector<std::string> texts;
  std::vector<std::string> lines;     // the elements' source lines
};
std::map<std::string, SvgGroup> readSvgGroups(const std::string& svg) {
  std::map<std::string, SvgGroup> groups;
  std::istringstream in(svg);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("<g class=\"", 0) == 0) {
      current = line.substr(10, line.find('"', 10) - 10);
      groups[current];
      continue;
    }
    if (line == "</g>") {
      current.clear();
      continue;
    }
    if (current.empty() || line.size() < 2 || line[0] != '<') continue;
    const std::string tag = line.substr(1, line.find_first_of(" />", 1) - 1);
    SvgGroup& g = groups[current];
    g.elements.push_back(tag);
    g.lines.push_back(line);
    if (tag == "text") {
      const size_t open = line.find('>') + 1, close = line.rfind("</text>");
      g.texts.push_back(line.substr(open, close - open));
    }
  }
  return groups;
}

// A small scene through the pen: a dotted member, a solid deformed curve
// running far out of the window, node numbers, a menu row.
struct Scene {
  Canvas c;
  VectorPicture rec;
  Scene() {
    c.setViewport(0, 18, 533, 479);
    c.setOrigin(267, 249);
    PlotPen pen(c, rec);
    pen.restart();
    c.writeText(1, 1, " view XY", 7, 0);
    pen.layer(PictureLayer::Members);
    pen.colour(7);
    pen.pattern(0x8888);
    pen.polyline({{-200, 100}, {-200, -100}, {200, -100}, {200, 100}});
    pen.layer(PictureLayer::Deformed);
    pen.colour(14);
    pen.pattern(0xFFFF);
    pen.polyline({{-200, 100}, {-150, 0}, {5.0e7, -1.0e7}});
    pen.layer(PictureLayer::Labels);
    pen.colour(15);
    pen.text(-196, 84, "1");
    pen.text(204, 84, "12");
  }
};

TEST(VectorPicture, TheSvgGroupsItsLayersByClassWithTheNumbersAsText) {
  Scene s;
  const auto groups = readSvgGroups(pictureSvg(s.rec, s.c));
  for (const char* cls : {"members", "nodes", "supports", "loads", "reactions", "labels", "deformed", "groups",
                          "diagram", "menu", "panel"})
    EXPECT_TRUE(groups.count(cls)) << cls;
  ASSERT_EQ(groups.at("members").elements, std::vector<std::string>{"polyline"});
  EXPECT_NE(groups.at("members").lines[0].find("stroke-dasharray=\"1 3 1 3 1 3 1 3\""), std::string::npos)
      << groups.at("members").lines[0];
  EXPECT_NE(groups.at("members").lines[0].find("stroke=\"#aaaaaa\""), std::string::npos);
  // The absolute pixel centres: origin (267, 249) and half a pixel.
  EXPECT_NE(groups.at("members").lines[0].find("points=\"67.5,349.5 67.5,149.5 467.5,149.5 467.5,349.5\""),
            std::string::npos)
      << groups.at("members").lines[0];
  ASSERT_EQ(groups.at("deformed").elements.size(), 1u);
  EXPECT_NE(groups.at("deformed").lines[0].find("stroke=\"#ffff55\""), std::string::npos);
  EXPECT_EQ(groups.at("labels").texts, (std::vector<std::string>{"1", "12"}));
  EXPECT_EQ(groups.at("menu").texts, std::vector<std::string>{" view XY"});
  EXPECT_TRUE(groups.at("supports").elements.empty());
}

TEST(VectorPicture, ALineRunningOutOfTheWindowIsCutAtItsEdgeNotBent) {
  Canvas c;
  c.setViewport(0, 0, 99, 99);
  c.setOrigin(0, 0);
  c.setColor(15);
  // Clamping each end to the 16-bit range would bend this line to a slope
  // of about 0.9; cut at the edge it keeps its slope of 0.03.
  c.moveTo(0, 0);
  c.clippedLine(0, 0, 1.0e6, 3.0e4);
  for (int x = 0; x < 100; ++x) {
    const int want = static_cast<int>(x * 0.03 + 0.5);
    EXPECT_TRUE(c.pixel(x, want) == 15 || c.pixel(x, want - 1) == 15 || c.pixel(x, want + 1) == 15) << x;
  }
  int lit = 0;
  for (int y = 5; y < 100; ++y)
    for (int x = 0; x < 100; ++x) lit += c.pixel(x, y) != 0;
  EXPECT_EQ(lit, 0) << "pixels far off the line";
  // A line wholly outside draws nothing; one inside draws as lineTo does.
  Canvas a, b;
  for (Canvas* k : {&a, &b}) {
    k->setViewport(0, 0, 99, 99);
    k->setColor(7);
    k->setLinePattern(0x8888);
  }
  a.moveTo(-50, -50);
  a.clippedLine(-50, -50, -10, 500);
  a.moveTo(3, 4);
  a.clippedLine(3, 4, 90, 61);
  b.moveTo(-50, -50);
  b.lineTo(-10, 500);
  b.moveTo(3, 4);
  b.lineTo(90, 61);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

// The SVG drawn by rsvg-convert shows the canvas's lines where the canvas
// has them: every line pixel of the canvas is lit within one pixel in the
// rendering, and the rendering lights nothing far from the canvas's lines.
TEST(VectorPicture, TheSvgRasterisedMatchesTheCanvasLines) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  Scene s;
  VectorPicture linesOnly = s.rec;
  linesOnly.texts.clear();
  Canvas noText;  // the menu row left out too
  const std::string dir = std::filesystem::temp_directory_path() / ("velor_svg_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/p.svg") << pictureSvg(linesOnly, noText);
  ASSERT_EQ(std::system(("rsvg-convert -o '" + dir + "/p.png' '" + dir + "/p.svg'").c_str()), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/p.png").c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  if (!std::getenv("VELOR_KEEP_SVG")) std::filesystem::remove_all(dir);
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);
  auto lit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= 640 || y >= 480) return false;
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return p[0] + p[1] + p[2] > 120;
  };
  auto near = [&](auto&& on, int x, int y, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx)
        if (on(x + dx, y + dy)) return true;
    return false;
  };
  // The text pixels of the canvas (labels) are not in the lines-only SVG.
  Canvas linesCanvas;
  {
    VectorPicture scratch;
    linesCanvas.setViewport(0, 18, 533, 479);
    linesCanvas.setOrigin(267, 249);
    PlotPen pen(linesCanvas, scratch);
    pen.colour(7);
    pen.pattern(0x8888);
    pen.polyline({{-200, 100}, {-200, -100}, {200, -100}, {200, 100}});
    pen.colour(14);
    pen.pattern(0xFFFF);
    pen.polyline({{-200, 100}, {-150, 0}, {5.0e7, -1.0e7}});
  }
  int canvasPixels = 0, missing = 0, stray = 0;
  for (int y = 18; y < 480; ++y)
    for (int x = 0; x < 534; ++x) {
      if (linesCanvas.pixel(x, y) != 0) {
        ++canvasPixels;
        if (!near(lit, x, y, 1)) ++missing;
      }
      if (lit(x, y) && !near([&](int a, int b) { return linesCanvas.pixel(a, b) != 0; }, x, y, 3)) ++stray;
    }
  ASSERT_GT(canvasPixels, 500);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(stray, 0);
  // Nothing is drawn outside the plot window.
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_FALSE(lit(x, y)) << x << "," << y;
}

TEST(VectorPicture, SvgAndPdfAreWrittenWholeAndNeverOverAFile) {
  Scene s;
  const std::string dir = std::filesystem::temp_directory_path() / ("velor_vec_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(writeVectorPictures(s.rec, s.c, dir + "/a.svg", dir + "/a.pdf"), "");
  std::ifstream pdf(dir + "/a.pdf", std::ios::binary);
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_GT(std::filesystem::file_size(dir + "/a.pdf"), 1000u);
  EXPECT_EQ(readSvgGroups([&] {
              std::ifstream in(dir + "/a.svg");
              std::stringstream ss;
              ss << in.rdbuf();
              return ss.str();
            }())
                .at("labels")
                .texts.size(),
            2u);
  // A PDF in the way: neither is left (the SVG is taken back).
  std::ofstream(dir + "/b.pdf") << "mine";
  EXPECT_NE(writeVectorPictures(s.rec, s.c, dir + "/b.svg", dir + "/b.pdf"), "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/b.svg"));
  EXPECT_EQ(std::filesystem::file_size(dir + "/b.pdf"), 4u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velor
