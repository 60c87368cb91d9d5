// What the plot view draws, kept as lines and texts by class as well as in
// the raster: the record a vector picture (SVG, PDF) is written from, and
// the pen that draws into both at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/canvas.h"

namespace velor {

// The classes of an exported picture, each a group of its own.
enum class PictureLayer : uint8_t {
  Frame, Members, Groups, Nodes, Supports, Loads, Reactions, Deformed, Diagram, Labels, Axes, Current, Caption,
};
// The class name of a layer ("members", "nodes", ...).
const char* pictureLayerClass(PictureLayer layer);
constexpr int kPictureLayers = 13;

// Absolute canvas pixels (0,0 the top left corner of the top left pixel).
struct PicturePoint {
  double x = 0, y = 0;
};

struct PicturePath {
  PictureLayer layer = PictureLayer::Members;
  uint8_t colour = 7;
  uint16_t pattern = 0xFFFF;  // the canvas's line pattern, one bit a pixel
  std::vector<PicturePoint> points;
};

// Text drawn into the picture: its first 8 x 16 cell's top left.
struct PictureText {
  PictureLayer layer = PictureLayer::Labels;
  uint8_t colour = 7;
  PicturePoint at;
  std::string text;  // code page 437
};

struct VectorPicture {
  int width = 640, height = 480;
  // The plot window (absolute pixels, corners included): what is drawn
  // there is clipped to it.
  int clipLeft = 0, clipTop = 0, clipRight = 639, clipBottom = 479;
  std::vector<PicturePath> paths;
  std::vector<PictureText> texts;
  void clear() {
    paths.clear();
    texts.clear();
  }
};

// Draws into the canvas (in its viewport coordinates, clipped at the
// viewport's edge) and records the same into a picture, under the layer
// set last.
class PlotPen {
 public:
  PlotPen(Canvas& c, VectorPicture& record) : c_(c), rec_(record) {}
  void layer(PictureLayer l) { layer_ = l; }
  PictureLayer currentLayer() const { return layer_; }
  void colour(int c) { c_.setColor(c); }
  void pattern(uint16_t p) { c_.setLinePattern(p); }
  // Lines through the points (view coordinates); a single point is a dot.
  void polyline(const std::vector<PicturePoint>& points);
  void line(PicturePoint a, PicturePoint b) { polyline({a, b}); }
  // Text with the top left of its first cell at (x, y), one glyph a cell.
  void text(double x, double y, std::string_view s);
  // The record starts again with the viewport's picture (after a clear).
  void restart();

 private:
  Canvas& c_;
  VectorPicture& rec_;
  PictureLayer layer_ = PictureLayer::Members;
};

// The picture as an SVG document: a black background, the layers as
// groups with their class names (the plot window's ones clipped to it),
// texts as <text> elements, and the canvas's text cells (menu row, data
// panel) as text too.
std::string pictureSvg(const VectorPicture& p, const Canvas& c);

// Writes the SVG document and the same picture as PDF (drawn with cairo)
// to `svgPath` and `pdfPath`; an empty string when done, else the reason.
// Each file appears whole or not at all and never replaces one.
std::string writeVectorPictures(const VectorPicture& p, const Canvas& c, const std::string& svgPath,
                                const std::string& pdfPath);

}  // namespace velor
