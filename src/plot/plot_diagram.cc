#include "plot/plot_diagram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "graphics/vector_picture.h"

namespace velor {

namespace {

constexpr uint16_t kSolid = 0xFFFF;
// A hatch line every this many pixels along the member.
constexpr int kHatchSpacing = 6;

int toPixel(double v) { return static_cast<int>(std::lround(std::clamp(v, -30000.0, 30000.0))); }

// The top left of the text centred on (h, v), moved inside the picture
// where it would run over its edge.
std::array<int, 2> textPlace(const Canvas& c, int h, int v, const std::string& text) {
  const int width = static_cast<int>(text.size()) * Canvas::kGlyphWidth;
  const int left = c.viewLeft() - c.originX() + 2, right = c.viewRight() - c.originX() - 1;
  const int top = c.viewTop() - c.originY() + 2, bottom = c.viewBottom() - c.originY() - 1;
  const int x = std::max(left, std::min(h - width / 2, right - width));
  const int y = std::max(top, std::min(v - Canvas::kGlyphHeight / 2, bottom - Canvas::kGlyphHeight));
  return {x, y};
}

// Draws straight into the canvas: lines between pixel centres, glyphs.
struct CanvasDrawer {
  Canvas& c;
  void polyline(const std::vector<PicturePoint>& points) {
    if (points.empty()) return;
    c.moveTo(toPixel(points[0].x), toPixel(points[0].y));
    for (size_t i = 1; i < points.size(); ++i) c.lineTo(toPixel(points[i].x), toPixel(points[i].y));
  }
  void text(double x, double y, std::string_view s) {
    int h = toPixel(x);
    for (char ch : s) {
      c.drawGlyph(h, toPixel(y), static_cast<uint8_t>(ch));
      h += Canvas::kGlyphWidth;
    }
  }
};

template <class Drawer>
void drawWith(Drawer& d, const Canvas& c, const std::vector<DiagramMember>& members, int depth) {
  const double largest = largestValue(members);
  if (!(largest > 0.0)) return;
  for (const DiagramMember& m : members) {
    const double dh = m.h2 - m.h1, dv = m.v2 - m.v1;
    const double len = std::sqrt(dh * dh + dv * dv);
    if (!(len >= 1.0) || m.t.size() < 2 || m.t.size() != m.value.size()) continue;
    // The left of the member on the screen (v grows downwards).
    const double nh = m.side * dv / len, nv = -m.side * dh / len;
    auto base = [&](double t) { return std::array<double, 2>{m.h1 + t * dh, m.v1 + t * dv}; };
    auto at = [](double h, double v) { return PicturePoint{static_cast<double>(toPixel(h)), static_cast<double>(toPixel(v))}; };
    // The outline, closed to the member at both ends.
    std::vector<PicturePoint> outline{at(m.h1, m.v1)};
    for (size_t i = 0; i < m.t.size(); ++i) {
      const double off = std::isfinite(m.value[i]) ? m.value[i] / largest * depth : 0.0;
      const auto b = base(m.t[i]);
      outline.push_back(at(b[0] + off * nh, b[1] + off * nv));
    }
    outline.push_back(at(m.h2, m.v2));
    d.polyline(outline);
    // Hatching: lines across at even spacing, the outline's offset there
    // interpolated between its places.
    const int hatches = std::max(1, static_cast<int>(len / kHatchSpacing));
    size_t j = 0;
    for (int k = 1; k < hatches; ++k) {
      const double t = static_cast<double>(k) / hatches;
      while (j + 2 < m.t.size() && m.t[j + 1] < t) ++j;
      const double t0 = m.t[j], t1 = m.t[j + 1];
      const double w = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0.0;
      const double v0 = std::isfinite(m.value[j]) ? m.value[j] : 0.0;
      const double v1 = std::isfinite(m.value[j + 1]) ? m.value[j + 1] : 0.0;
      const double off = ((1 - w) * v0 + w * v1) / largest * depth;
      const auto b = base(t);
      d.polyline({at(b[0], b[1]), at(b[0] + off * nh, b[1] + off * nv)});
    }
    // The values, a little beyond the outline.
    for (size_t i : m.marks) {
      if (i >= m.t.size()) continue;
      const double off = (std::isfinite(m.value[i]) ? m.value[i] / largest * depth : 0.0);
      const std::string text = diagramValueText(m.value[i]);
      // Clear of the outline whichever way the member runs: half the text's
      // extent along the normal, and a little more.
      const double half = std::fabs(nh) * text.size() * Canvas::kGlyphWidth / 2.0 +
                          std::fabs(nv) * Canvas::kGlyphHeight / 2.0 + 3.0;
      const double out = off + (off >= 0 ? half : -half);
      const auto b = base(m.t[i]);
      const auto place = textPlace(c, toPixel(b[0] + out * nh), toPixel(b[1] + out * nv), text);
      d.text(place[0], place[1], text);
    }
  }
}

}  // namespace

double largestValue(const std::vector<DiagramMember>& members) {
  double largest = 0.0;
  for (const DiagramMember& m : members)
    for (double v : m.value)
      if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  return largest;
}

std::string diagramValueText(double v) {
  if (!std::isfinite(v)) return "?";
  const double a = std::fabs(v);
  std::string text;
  if (a != 0.0 && (a < 0.01 || a >= 100000.0))
    text = fmt::format("(1PE9.2)", v);
  else if (a >= 100.0)
    text = fmt::format("(F9.0)", v);
  else
    text = fmt::format("(F9.2)", v);
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? "0" : text.substr(first);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void drawDiagrams(Canvas& c, const std::vector<DiagramMember>& members, int depth, int colour) {
  c.setLinePattern(kSolid);
  c.setColor(colour);
  CanvasDrawer d{c};
  drawWith(d, c, members, depth);
}

void drawDiagrams(PlotPen& pen, const Canvas& c, const std::vector<DiagramMember>& members, int depth, int colour) {
  pen.layer(PictureLayer::Diagram);
  pen.pattern(kSolid);
  pen.colour(colour);
  drawWith(pen, c, members, depth);
}

}  // namespace velor
