#include "plot/plot_diagram.h"

#include <gtest/gtest.h>

namespace velor {
namespace {

// The pixels of colour c above and below the line v = 0 (not on it).
struct Sides {
  int above = 0, below = 0;
};
Sides sidesOf(const Canvas& c, int colour) {
  Sides s;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.pixel(x, y) == colour && y != c.height() / 2) (y < c.height() / 2 ? s.above : s.below) += 1;
  return s;
}

Canvas centred() {
  Canvas c(640, 480);
  c.setViewport(0, 0, 639, 479);
  c.setOrigin(320, 240);
  return c;
}

DiagramMember horizontal(std::vector<double> values, int side) {
  DiagramMember m;
  m.h1 = -200;
  m.h2 = 200;
  for (size_t i = 0; i < values.size(); ++i) m.t.push_back(static_cast<double>(i) / (values.size() - 1));
  m.value = std::move(values);
  m.side = side;
  return m;
}

// Positive values lie on the left of the member seen from its first node
// (above a member drawn rightwards), or on its right with side -1; the
// largest value takes the depth.
TEST(PlotDiagram, DrawsOnTheSideItIsTold) {
  for (int side : {1, -1}) {
    Canvas c = centred();
    drawDiagrams(c, {horizontal({0.0, 3.0, 4.0, 3.0, 0.0}, side)}, 60, 11);
    const Sides s = sidesOf(c, 11);
    if (side == 1) {
      EXPECT_GT(s.above, 300);
      EXPECT_EQ(s.below, 0);
    } else {
      EXPECT_GT(s.below, 300);
      EXPECT_EQ(s.above, 0);
    }
    // The peak 60 pixels off the member, nothing beyond it but no text.
    int far = 0;
    for (int x = 0; x < 640; ++x) far += c.pixel(x, 240 - side * 61) == 11;
    EXPECT_EQ(far, 0) << side;
    int peak = 0;
    for (int x = 0; x < 640; ++x) peak += c.pixel(x, 240 - side * 60) == 11;
    EXPECT_GT(peak, 0) << side;
  }
}

TEST(PlotDiagram, NothingToDrawWhenAllValuesAreZero) {
  Canvas c = centred();
  drawDiagrams(c, {horizontal({0.0, 0.0, 0.0}, 1)}, 60, 11);
  const Sides s = sidesOf(c, 11);
  EXPECT_EQ(s.above + s.below, 0);
  EXPECT_EQ(largestValue({horizontal({0.0, -5.0, 2.0}, 1)}), 5.0);
}

// Through a pen the same pixels are drawn, and the lines and values are
// recorded under the layer "diagram".
TEST(PlotDiagram, ThePenRecordsTheDiagramLayer) {
  DiagramMember m = horizontal({0.0, 3.0, 4.0, 3.0, 0.0}, 1);
  m.marks = {2};
  Canvas direct = centred();
  drawDiagrams(direct, {m}, 60, 11);
  Canvas drawn = centred();
  VectorPicture record;
  PlotPen pen(drawn, record);
  drawDiagrams(pen, drawn, {m}, 60, 11);
  ASSERT_FALSE(record.paths.empty());
  for (const PicturePath& p : record.paths) EXPECT_EQ(p.layer, PictureLayer::Diagram);
  ASSERT_EQ(record.texts.size(), 1u);
  EXPECT_EQ(record.texts[0].text, "4.00");
  EXPECT_EQ(record.texts[0].layer, PictureLayer::Diagram);
  EXPECT_STREQ(pictureLayerClass(PictureLayer::Diagram), "diagram");
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differ += direct.pixel(x, y) != drawn.pixel(x, y);
  EXPECT_LT(differ, 40) << "the pen draws the same lines";
}

TEST(PlotDiagram, ValueTexts) {
  EXPECT_EQ(diagramValueText(54.302), "54.30");
  EXPECT_EQ(diagramValueText(-27.0369), "-27.04");
  EXPECT_EQ(diagramValueText(0.0), "0.00");
  EXPECT_EQ(diagramValueText(1234.4), "1234");
  EXPECT_EQ(diagramValueText(2.5e6), "2.50E+06");
  EXPECT_EQ(diagramValueText(-1.5e-4), "-1.50E-04");
}

}  // namespace
}  // namespace velor
