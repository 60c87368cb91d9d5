/*
 * Draws a finite element model as a wire frame on a raster canvas and lets the user inspect it key
 * by key. The constructor reads geometry, connectivity and panel texts from the session; choosing
 * a view projects the centred coordinates to pixels, averages them into label points and then
 * redraws. run() passes one key at a time to handleKey, which hands it to the menu, stepping,
 * cursor or scrolling code and then refreshes the menu row and the display. Cursor and marker are
 * XORed onto the finished picture, so code that moves them or draws beneath them takes them off
 * first. Deformed shape and force diagrams come from one column of a displacement matrix and go
 * through the same projection as the wire frame.
 */
#include "plot/plot_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "console/screen.h"
#include "core/format.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/fe_model.h"
#include "fem/member_load_commands.h"
#include "fem/reports.h"
#include "plot/plot_diagram.h"
#include "plot/plot_groups.h"
#include "graphics/png_export.h"
#include "plot/plot_state.h"

namespace velor {

namespace {

constexpr int kNormal = 7, kHighlight = 15, kShapeColour = 14, kDiagramColour = 3;
constexpr uint16_t kSolid = 0xFFFF, kModelPattern = 0x8888, kPerspectivePattern = 0x8889;
// Plot groups: their own colour and a dashed line, never taken for members.
constexpr uint16_t kGroupPattern = 0xF0F0;
// One origin plus three axes of six points each: 1 + 3 * 6 = 19. buildTripod numbers them nodes_ +
// 1 to nodes_ + 19, so this count must change together with the points laid out there.
constexpr int kTripodNodes = 19;
// Panel: text columns 69..80, rows 2..last; the item header on row 2.
constexpr int kPanelLeft = 69, kPanelRight = 80, kPanelTop = 2;
// The question stands on row 21 and the typed answer on the row below it.
constexpr int kPromptRow = 21;
// Segments of a beam's deformed curve.
constexpr int kCurveSteps = 16;

// Truncates towards zero and clamps, so that the cast to 16 bits stays defined for points far
// outside the window: 40000.7 becomes 32767 and -3.9 becomes -3. A value that is not finite goes
// to 0, the middle of the window.
int16_t toPixel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v), -32767.0, 32767.0));
}

// Used on coordinates and displacements before they enter sums: a single infinite coordinate would
// make the centre infinite and with it the centred coordinates of the whole model.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

// The detour over unsigned char is needed because toupper is undefined for negative values other
// than EOF, which a plain char above 127 can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The key can arrive either as a scan code or as character 27, so both are tested.
bool isEsc(Key k) { return k.scan == scan::kEsc || k.ch == 27; }

// Changes the first occurrence and leaves the text alone when the word is missing. drawMenu passes
// pairs of equal length, because the highlighted column ranges are applied to the text after the
// replacement.
void replaceWord(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// Gathers data without drawing anything; the viewport, the origin and the marker image are set up
// later by start().
PlotView::PlotView(Session& s, PlotDisplay& display, Canvas& canvas, const PlotDisplacements& disp)
    : s_(s), display_(display), c_(canvas), disp_(disp) {
  prepare();
}

// --- Preparing the data ----------------------------------------------------

void PlotView::prepare() {
  // The order of the steps below matters: nodes are centred and rho_ is known before buildTripod
  // scales its arrows by rho_, and elems_ is complete before labelPt_ is sized from it.
  FeState& fe = s_.fe;
  FeModel m(s_);
  nodes_ = analysis::nodeCountOf(fe);
  modelElems_ = analysis::elemCountOf(fe);
  groups_ = plotGroupCount(s_);

  // Geometry from the raster: the top text row stays free for the menu bar
  // and the right 13 columns for the data panel.
  const int cols = c_.textCols(), rows = c_.textRows();
  // Takes the right 13 text columns off the width. On a raster of 640 by 480 with 80 by 30
  // characters, w_ = 639 * 67 / 80 - 1.5, cut to 533, and h_ = 479 * 29 / 30 - 1.5, cut to 461.
  w_ = static_cast<int>((c_.width() - 1.0) * (cols - 13) / cols - 1.5);
  h_ = static_cast<int>((c_.height() - 1.0) * (rows - 1) / rows - 1.5);
  // The half sizes put the origin in the middle of the window: h runs from -hw_ to hw_ - 1 and v
  // from 1 - hh_ to hh_ - 1. With w_ = 533 and h_ = 461 they are 267 and 231.
  hw_ = (w_ + 1) / 2;
  hh_ = (h_ + 1) / 2;
  // The VGA picture fills a 4:3 screen, so its pixels are square.
  aspect_ = (static_cast<double>(c_.height()) / c_.width()) * 4.0 / 3.0 * w_ / h_;

  // The tripod's points follow the model's nodes in the same tables, so the projections handle
  // both in one loop. Entry 0 is left unused because node indices start at 1.
  const int total = nodes_ + kTripodNodes;
  x_.assign(total + 1, {0.0, 0.0, 0.0});
  defined_.assign(total + 1, false);
  screen_.assign(total + 1, {});
  std::array<double, 3> lo{}, hi{};
  bool any = false;
  for (int n = 1; n <= nodes_; ++n) {
    // A node without a definition keeps defined_ false and stays out of the bounding box, which
    // its zero coordinates could otherwise stretch.
    if (m.nodeDefCount(n) == 0) continue;
    defined_[n] = true;
    for (int c = 0; c < 3; ++c) {
      const double v = finiteOr0(static_cast<float>(m.nodeXYZ(c + 1, n)));
      x_[n][c] = v;
      // The first defined node sets both bounds. Starting from the initial zeros instead would
      // pull the origin into the box of a model that lies far from it.
      lo[c] = any ? std::min(lo[c], v) : v;
      hi[c] = any ? std::max(hi[c], v) : v;
    }
    any = true;
  }
  // Coordinates from 2 to 10 give a centre of 6 and a half width of 4. Without any defined node
  // the bounds are still 0, and so are centre and half widths.
  for (int c = 0; c < 3; ++c) {
    centre_[c] = (lo[c] + hi[c]) / 2.0;
    half_[c] = (hi[c] - lo[c]) / 2.0;
  }
  // Radius about the centre of the box that takes in the defined nodes. From here on x_ holds
  // centred coordinates, which is what project, projectD and the symbols expect.
  rho_ = 0.0;
  for (int n = 1; n <= nodes_; ++n) {
    if (!defined_[n]) continue;
    for (int c = 0; c < 3; ++c) x_[n][c] -= centre_[c];
    rho_ = std::max(rho_, std::sqrt(dot(x_[n], x_[n])));
  }
  // All nodes at one point: a fixed scale of one unit.
  if (!(rho_ > 1.0e-30) || !std::isfinite(rho_)) rho_ = 1.0;
  // The eye stands nine radii from the centre. A model point comes at most one radius towards it,
  // so the perspective divisor eye_ - p[2] stays at eight radii or more.
  eye_ = 9.0 * rho_;
  // theta_ is kept in radians, while the caption and the dialog convert to degrees. An angle that
  // is not finite is taken as 0.
  for (int k = 1; k <= 3; ++k) {
    const float a = plotAngle(m, k);
    theta_[k] = std::isfinite(a) ? a : 0.0f;
  }

  // Index 0 is a filler, so that the model's elements sit at 1..modelElems_, the groups right
  // behind them and the tripod's lines last. The drawing loops, labelPt_ and panels_.element rely
  // on this order.
  elems_.assign(1, PlotElement{});
  for (int e = 1; e <= modelElems_; ++e) {
    PlotElement pe;
    pe.label = m.elemNumber(e);
    pe.elem = e;
    // The clamp keeps the index inside nodesPerType for a type outside 0..8.
    const int type = std::clamp<int>(m.elemType(e), 0, 8);
    for (int p = 1; p <= ElementTables::nodesPerType[type]; ++p) {
      // Numbers outside 1..nodes_ are dropped here, so later code can index x_, screen_ and
      // defined_ with an element's nodes without checking again.
      const int n = m.elemNode(p, e);
      if (n >= 1 && n <= nodes_) pe.nodes.push_back(n);
    }
    elems_.push_back(pe);
  }
  for (int g = 1; g <= groups_; ++g) {
    PlotElement pe;
    // No elem is set for a group: deformedLine and drawForceDiagram tell groups from the model's
    // elements by elem being 0.
    pe.label = plotGroupNumber(m, g);
    const int len = plotGroupLength(m, g);
    for (int j = 1; j <= len; ++j) {
      const int n = plotGroupNode(m, j, g);
      if (n >= 1 && n <= nodes_) pe.nodes.push_back(n);
    }
    elems_.push_back(pe);
  }
  // Called after the groups are in, because itemCount() ends at modelElems_ + groups_ and the
  // tripod must lie beyond what can be stepped to or picked.
  buildTripod();
  labelPt_.assign(elems_.size(), {});

  // Without at least one row and one column, d keeps its null values and the panels are built
  // without displacements. Otherwise d is the first column of the matrix; the C key rebuilds
  // panels and reactions for another one.
  shapeUsable_ = disp_.cols > 0 && disp_.rows > 0;
  DisplacementColumn d;
  if (shapeUsable_) d = {disp_.values.data(), disp_.rows};
  buildPanels(s_, d, panels_);

  // What the symbols need: the model's nodes and who they are joined to.
  scene_.nodes = nodes_;
  scene_.x = x_;
  scene_.defined = defined_;
  scene_.rho = rho_;
  scene_.neighbours.assign(nodes_ + 1, {});
  // Consecutive nodes are entered as neighbours of each other: an element with nodes 1, 2, 3 joins
  // 1 with 2 and 2 with 3. An edge shared by two elements is entered twice. Groups and tripod are
  // left out.
  for (int e = 1; e <= modelElems_; ++e) {
    const auto& nodes = elems_[e].nodes;
    for (size_t j = 1; j < nodes.size(); ++j) {
      scene_.neighbours[nodes[j - 1]].push_back(nodes[j]);
      scene_.neighbours[nodes[j]].push_back(nodes[j - 1]);
    }
  }
  // The function reads view_ and rot_ when it is called, so symbols follow the current view
  // without the scene being rebuilt. It holds this, so the view must stay at its address while the
  // scene is used.
  scene_.project = [this](const std::array<double, 3>& x) { return projectD(x); };
  scene_.left = -hw_;
  scene_.top = 1 - hh_;
  scene_.right = hw_ - 1;
  scene_.bottom = hh_ - 1;
  // Assigning symbols_ replaces the whole structure, so the reactions have to be filled in after
  // it.
  symbols_ = gatherPlotSymbols(s_);
  if (shapeUsable_) reactionsByNode(s_, d, symbols_.reactions, symbols_.hasReaction);
}

// Lays out three axis arrows as ordinary points and elements in model coordinates. With nodes_ =
// 10 the origin is point 11, the x arrow uses 12..17, y 18..23 and z 24..29. Needs rho_ and tables
// sized with kTripodNodes.
void PlotView::buildTripod() {
  const int o = nodes_ + 1;
  defined_[o] = true;
  x_[o] = {0.0, 0.0, 0.0};
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3, k = nodes_ + 2 + 6 * a;
    // A point given by its distance along axis a and its offsets along the two other axes, in
    // units of the model radius.
    auto at = [&](double along, double sideB, double sideC) {
      std::array<double, 3> p{};
      p[a] = along * rho_;
      p[b] = sideB * rho_;
      p[c] = sideC * rho_;
      return p;
    };
    x_[k] = at(0.95, 0, 0);
    x_[k + 1] = at(1.05, 0, 0);
    x_[k + 2] = at(0.95, 0.05, 0);
    x_[k + 3] = at(0.95, -0.05, 0);
    x_[k + 4] = at(0.95, 0, 0.05);
    x_[k + 5] = at(0.95, 0, -0.05);
    for (int j = 0; j < 6; ++j) defined_[k + j] = true;
    PlotElement shaft, head1, head2;
    shaft.tripod = head1.tripod = head2.tripod = true;
    // The shaft runs from the origin through 0.95 to the tip at 1.05. The two heads lie in planes
    // at right angles to each other, so when one is seen edge on the other still shows as an arrow
    // head.
    shaft.nodes = {o, k, k + 1};
    head1.nodes = {k + 2, k + 1, k + 3};
    head2.nodes = {k + 4, k + 1, k + 5};
    elems_.push_back(shaft);
    elems_.push_back(head1);
    elems_.push_back(head2);
  }
}

// --- Projections -------------------------------------------------------------

namespace {
struct OrthoAxes {
  int h, v, depth;
};
// Says which coordinate runs to the right, which one up and which one is the depth; Zx for example
// puts z to the right, x up and y in depth. Views other than Zx and ZY fall to the Xy axes, so
// perspective has to be dealt with before calling this.
OrthoAxes axesOf(PlotView::View v) {
  switch (v) {
    case PlotView::View::Zx:
      return {2, 0, 1};
    case PlotView::View::ZY:
      return {2, 1, 0};
    default:
      return {0, 1, 2};
  }
}
}  // namespace

// Projection, label points and redraw have to follow in this order: labelPoints averages the
// pixels in screen_, and the redraw uses both.
void PlotView::chooseView(View v) {
  if (v == View::Perspective) {
    perspective();
  } else {
    orthographic(v);
  }
  labelPoints();
  redraw();
}

// Projects the points along one coordinate axis, with one scale for both directions taken from the
// larger of the two half extents. projectD repeats the scale computation for arbitrary points and
// has to be changed together with it.
void PlotView::orthographic(View v) {
  view_ = v;
  const OrthoAxes ax = axesOf(v);
  // Right-handed: the horizontal axis across the vertical one points at the eye.
  scene_.towardEye = {0, 0, 0};
  // z across y gives -x, so ZY is seen from the negative x side; x across y gives z and z across x
  // gives y, hence +1 for the other two.
  scene_.towardEye[ax.depth] = v == View::ZY ? -1.0 : 1.0;
  double sc = std::max(half_[ax.h], half_[ax.v]);
  // A model flat in the viewing plane is scaled by its depth.
  if (std::fabs(sc) < 0.0001 * std::max({half_[ax.h], half_[ax.v], half_[ax.depth], 0.001})) sc = half_[ax.depth];
  // Taken when the depth is nil as well, as for a model of a single point; rho_ is above zero by
  // then, so the divisions below are defined.
  if (!(sc > 1.0e-30) || !std::isfinite(sc)) sc = rho_;
  // The factor 1.2 leaves a margin: the largest extent reaches 1 / 1.2, about 83 percent, of the
  // half height. aspect_ enters the horizontal scale so that a unit has the same length in both
  // directions.
  const double sx = sc * aspect_ * 1.2, sy = sc * 1.2;
  for (size_t n = 1; n < x_.size(); ++n) {
    if (!defined_[n]) {
      // An undefined node is parked six pixels inside the bottom right corner, as
      // projectPerspective does too, so lines to it still have an end point.
      screen_[n] = {toPixel(hw_ - 6), toPixel(hh_ - 6)};
      continue;
    }
    // The minus sign is there because v grows downwards on the canvas.
    screen_[n] = {toPixel(x_[n][ax.h] / sx * hw_), toPixel(-x_[n][ax.v] / sy * hh_)};
  }
}

// The matrix is the product of a turn about z by theta_[1], about y by theta_[2] and about x by
// theta_[3]. Its rows are the picture's right, up and towards-the-eye directions in model
// coordinates, which is why row 2 also serves the symbols. With three zero angles it is the unit
// matrix and the model is seen as in the Xy view.
void PlotView::perspective() {
  view_ = View::Perspective;
  const double c1 = std::cos(theta_[1]), s1 = std::sin(theta_[1]);
  const double c2 = std::cos(theta_[2]), s2 = std::sin(theta_[2]);
  const double c3 = std::cos(theta_[3]), s3 = std::sin(theta_[3]);
  rot_ = {{{c1 * c2, c1 * s2 * s3 - s1 * c3, c1 * s2 * c3 + s1 * s3},
           {s1 * c2, s1 * s2 * s3 + c1 * c3, s1 * s2 * c3 - c1 * s3},
           {-s2, c2 * s3, c2 * c3}}};
  scene_.towardEye = rot_[2];
  projectPerspective();
}

// Shrinks points by their distance from the eye: f is 1 at a depth of +rho_, 8/9 at the centre and
// 0.8 at -rho_. As f does not exceed 1 for points within the radius, the model stays inside the
// window at any angle. Uses rot_ as perspective() has just set it.
void PlotView::projectPerspective() {
  const double sy = rho_, sx = rho_ * aspect_;
  for (size_t n = 1; n < x_.size(); ++n) {
    if (!defined_[n]) {
      screen_[n] = {toPixel(hw_ - 6), toPixel(hh_ - 6)};
      continue;
    }
    std::array<double, 3> p{};
    for (int i = 0; i < 3; ++i) p[i] = dot(rot_[i], x_[n]);
    const double f = (eye_ - rho_) / (eye_ - p[2]);
    screen_[n] = {toPixel(p[0] * f / sx * hw_), toPixel(-p[1] * f / sy * hh_)};
  }
}

// Averages the pixel positions of the nodes, so it has to run after each new projection. A closed
// outline such as 1 2 3 4 1 is divided by 4, since counting node 1 twice would pull the label
// towards that corner. An element without nodes gets a default point.
void PlotView::labelPoints() {
  for (size_t k = 1; k < elems_.size(); ++k) {
    const auto& nodes = elems_[k].nodes;
    size_t count = nodes.size();
    if (count > 1 && nodes.back() == nodes.front()) --count;  // a closed outline
    double h = 0.0, v = 0.0;
    for (size_t j = 0; j < count; ++j) {
      h += screen_[nodes[j]].h;
      v += screen_[nodes[j]].v;
    }
    labelPt_[k] = count ? ScreenPoint{toPixel(h / count), toPixel(v / count)} : ScreenPoint{};
  }
}

// --- Drawing -----------------------------------------------------------------

void PlotView::show() {
  // The dirty record is reset after the hand-over, so that it then covers what is drawn from here
  // on.
  display_.show(c_);
  c_.clearDirty();
}

void PlotView::drawFrame() {
  pen_.layer(PictureLayer::Frame);
  c_.setLinePattern(kSolid);
  c_.setColor(kNormal);
  const double l = -hw_, t = 1 - hh_, r = hw_ - 1, b = hh_ - 1;
  pen_.polyline({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
}

// Joins the nodes at their current pixels in screen_. Colour, line pattern and layer are the
// caller's, which lets drawModel, the tripod and drawItem share it.
void PlotView::drawElementLines(const PlotElement& e) {
  if (e.nodes.empty()) return;
  std::vector<PicturePoint> pts;
  for (int n : e.nodes) pts.push_back({static_cast<double>(screen_[n].h), static_cast<double>(screen_[n].v)});
  pen_.polyline(pts);
}

// Puts a small cross on each item that can be stepped to or picked in the current label mode.
void PlotView::drawLabelMarkers() {
  pen_.layer(labels_ == Labels::Element ? PictureLayer::Members : PictureLayer::Nodes);
  c_.setLinePattern(kSolid);
  c_.setColor(kNormal);
  const int count = itemCount();
  for (int k = 1; k <= count; ++k) {
    const ScreenPoint p = itemPoint(k);
    // The label mode is tested first because k counts elements in the other mode and may then lie
    // beyond the end of defined_.
    if (labels_ == Labels::Nodepoint && !defined_[k]) continue;
    pen_.line({p.h - 3.0, static_cast<double>(p.v)}, {p.h + 3.0, static_cast<double>(p.v)});
    pen_.line({static_cast<double>(p.h), p.v - 3.0}, {static_cast<double>(p.h), p.v + 3.0});
  }
}

// Members dotted in the normal colour; plot groups in their own colour and
// dashes (while the deformed shape is shown, they follow it instead).
void PlotView::drawModel(uint16_t memberPattern) {
  pen_.layer(PictureLayer::Members);
  c_.setLinePattern(memberPattern);
  c_.setColor(kNormal);
  for (int k = 1; k <= modelElems_; ++k) drawElementLines(elems_[k]);
  if (shapeOn_) return;
  pen_.layer(PictureLayer::Groups);
  c_.setLinePattern(kGroupPattern);
  c_.setColor(plotColour::kGroup);
  for (int k = modelElems_ + 1; k <= modelElems_ + groups_; ++k) drawElementLines(elems_[k]);
}

// The axes of an orthographic view: a small cross at the bottom left of
// the window, each arm with its letter.
void PlotView::drawAxisCross() {
  if (view_ != View::Xy && view_ != View::Zx && view_ != View::ZY) return;
  pen_.layer(PictureLayer::Axes);
  c_.setLinePattern(kSolid);
  c_.setColor(kNormal);
  const char* letters = view_ == View::Xy ? "xy" : view_ == View::Zx ? "zx" : "zy";
  // The cross has fixed pixel lengths, 26 for each arm from a point 14 pixels inside the corner,
  // so it shows directions and says nothing about the model's scale.
  const PicturePoint o{-hw_ + 14.0, hh_ - 14.0};
  drawArrow(pen_, o, {o.x + 26, o.y});
  drawArrow(pen_, o, {o.x, o.y - 26});
  pen_.text(o.x + 29, o.y - 8, std::string(1, letters[0]));
  pen_.text(o.x - 4, o.y - 44, std::string(1, letters[1]));
}

// Node numbers above and right of their nodes, element and group numbers
// below and right of their label points.
void PlotView::drawNumbers() {
  if (!numbersOn_) return;
  FeModel m(s_);
  pen_.layer(PictureLayer::Labels);
  c_.setColor(plotColour::kNodeNumber);
  // n is the internal index; the text shown is the number that nodeNumber() gives for it.
  for (int n = 1; n <= nodes_; ++n)
    if (defined_[n]) pen_.text(screen_[n].h + 3, screen_[n].v - 17, std::to_string(static_cast<int>(m.nodeNumber(n))));
  c_.setColor(plotColour::kElementNumber);
  // Groups carry a g before their number, so group 3 reads g3 beside element 3. Items without
  // nodes have no meaningful label point and are skipped.
  for (int k = 1; k <= modelElems_ + groups_; ++k)
    if (!elems_[k].nodes.empty())
      pen_.text(labelPt_[k].h + 3, labelPt_[k].v + 2, (k > modelElems_ ? "g" : "") + std::to_string(elems_[k].label));
}

// What the picture shows, clear of the model: the view (and with the
// deformed shape its column and scale) at the top left, the largest
// displacement and the frequency at the bottom right.
void PlotView::drawCaption() {
  pen_.layer(PictureLayer::Caption);
  c_.setColor(kNormal);
  // The formats pad numbers to a fixed width; the leading blanks are taken off so that the texts
  // join neatly and the right-aligned lines are measured by their visible length.
  auto trimmed = [](std::string text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
  };
  std::string top;
  std::vector<std::string> bottom;
  switch (view_) {
    case View::Xy: top = "Xy view"; break;
    case View::Zx: top = "Zx view"; break;
    case View::ZY: top = "zY view"; break;
    case View::Perspective:
      top = fmt::format("('Perspective',3F7.1)", static_cast<float>(theta_[1] * kDegPerRad),
                        static_cast<float>(theta_[2] * kDegPerRad), static_cast<float>(theta_[3] * kDegPerRad));
      break;
    case View::None: return;
  }
  if (shapeOn_) {
    top += "   " + trimmed(fmt::format("(A,' column',I4,'/',I3,'  scale',1PE10.3)", disp_.name, shapeColumn_, disp_.cols,
                                       shapeFactor_ * shapeBase_));
    if (largestNode_ != 0) {
      FeModel m(s_);
      bottom.push_back(trimmed(fmt::format("('largest',1PE10.3,' at node',I5)", largestValue_,
                                           static_cast<int>(m.nodeNumber(largestNode_)))));
    }
    // Needs a frequency row for the column shown. The table is stored column by column: with 5
    // rows and shape column 2, omega is at index 1 and, if there is a second column, f at index 5
    // + 2 - 1 = 6.
    if (disp_.frequencyRows >= shapeColumn_ && disp_.frequencyCols >= 1) {
      const float w = disp_.frequencies[static_cast<size_t>(shapeColumn_ - 1)];
      if (disp_.frequencyCols >= 2)
        bottom.push_back(trimmed(fmt::format("('f =',1PE10.3,'  (',A,', omega =',1PE10.3,')')",
                                             disp_.frequencies[static_cast<size_t>(disp_.frequencyRows + shapeColumn_ - 1)],
                                             disp_.frequencyName, w)));
      else
        bottom.push_back(trimmed(fmt::format("('omega =',1PE10.3,'  (',A,')')", w, disp_.frequencyName)));
    }
  }
  pen_.text(-hw_ + 4.0, 1 - hh_ + 17.0, top);
  // Right-aligned by hand with 8 pixels to a character and 16 to a line: a text of 20 characters
  // starts 160 pixels left of the margin. Of two lines the first stands 32 pixels above the bottom
  // margin and the second 16.
  for (size_t k = 0; k < bottom.size(); ++k) {
    const double x = hw_ - 4.0 - 8.0 * static_cast<double>(bottom[k].size());
    pen_.text(x, hh_ - 4.0 - 16.0 * static_cast<double>(bottom.size() - k), bottom[k]);
  }
}

// Supports, loads, reactions, numbers, the shape, the caption and any
// further layer: what every view draws over its wire frame.
void PlotView::drawExtras() {
  drawAxisCross();
  drawSupports(pen_, scene_, symbols_);
  drawLoads(pen_, scene_, symbols_);
  // Reactions belong to a static result: a mode shape (named with its
  // frequencies) has none worth drawing.
  if (shapeUsable_ && disp_.frequencyRows == 0) drawReactions(pen_, scene_, symbols_);
  drawLabelMarkers();
  drawNumbers();
  if (shapeOn_) drawDeformed();
  // The hook is optional; it is called just when the session has one set.
  if (s_.plot.drawDiagram) {
    pen_.layer(PictureLayer::Diagram);
    c_.setLinePattern(kSolid);
    s_.plot.drawDiagram(pen_, scene_);
  }
  if (diagramComponent_ != 0) drawForceDiagram();
  drawCaption();
  // drawDeformed ends with the dashed group pattern set, which must not carry over into what is
  // drawn next.
  c_.setLinePattern(kSolid);
}

// Clears the window and starts the pen anew, then builds the picture from the current projection.
// Clearing also wipes the marker, so markerOn_ has to go to false: otherwise the next hideOverlays
// would XOR a marker that is not there and so paint one. The cursor goes on last, over the
// finished picture.
void PlotView::redraw() {
  c_.clearViewport();
  pen_.restart();
  highlighted_ = 0;
  markerOn_ = false;
  drawModel(kModelPattern);
  drawFrame();
  drawExtras();
  if (cursorOn_) c_.putImageXor(curH_ - 6, curV_ - 6, marker_);
}

// Repeats the picture last chosen, with the tripod if it was shown. Before a first view is chosen
// it does nothing.
void PlotView::redrawCurrent() {
  if (view_ == View::Perspective && tripodShown_)
    drawPerspectiveWithTripod();
  else if (view_ != View::None)
    redraw();
}

// Projects again from theta_ first, so angles just changed in the dialog take effect. Apart from
// the tripod, its letters and the member pattern it follows redraw(), including the reset of
// highlight and marker.
void PlotView::drawPerspectiveWithTripod() {
  perspective();
  labelPoints();
  c_.clearViewport();
  pen_.restart();
  highlighted_ = 0;
  markerOn_ = false;
  drawModel(kPerspectivePattern);
  pen_.layer(PictureLayer::Axes);
  c_.setLinePattern(kSolid);
  c_.setColor(kNormal);
  for (size_t k = 1; k < elems_.size(); ++k)
    if (elems_[k].tripod) drawElementLines(elems_[k]);
  drawFrame();
  // Axis letters a little beyond the arrow tips.
  pen_.layer(PictureLayer::Axes);
  c_.setColor(kNormal);
  for (int a = 0; a < 3; ++a) {
    std::array<double, 3> p{}, q{};
    // The letters stand at 1.12 radii, beyond the tips at 1.05. They are not points of x_, so the
    // perspective formula is applied to them here.
    p[a] = 1.12 * rho_;
    for (int i = 0; i < 3; ++i) q[i] = dot(rot_[i], p);
    const double f = (eye_ - rho_) / (eye_ - q[2]);
    const int h = toPixel(q[0] * f / (rho_ * aspect_) * hw_), v = toPixel(-q[1] * f / rho_ * hh_);
    // Half a glyph is taken off both ways, so the letter is centred on its point.
    pen_.text(h - Canvas::kGlyphWidth / 2, v - Canvas::kGlyphHeight / 2, std::string(1, "xyz"[a]));
  }
  drawExtras();
  if (cursorOn_) c_.putImageXor(curH_ - 6, curV_ - 6, marker_);
}

// Builds the top row from the stored menu line for the current state, raising the words of what is
// active to capitals, and then writes the hot keys over it in the highlight colour. Ranges are
// column numbers from 1, both ends included.
void PlotView::drawMenu() {
  const Screen& sc = s_.screen;
  // The orientation dialog shows the view menu with its own word raised.
  const bool data = !orienting_ && (mode_ != Mode::Menu || menuLine_ == 12);
  const MenuLine& ml = sc.menus[data ? 12 : 11];
  std::string text(ml.text.cols(1, 80));
  std::vector<std::pair<int, int>> ranges;
  for (int i = 0; i < ml.nRanges; ++i) ranges.emplace_back(ml.ranges[i].first, ml.ranges[i].second);
  if (data) {
    if (scrolling_)
      replaceWord(text, "Step Find data", "step find DATA");
    else if (mode_ == Mode::Step)
      replaceWord(text, "Step Find data", "STEP Find Data");
    else if (mode_ == Mode::Find)
      replaceWord(text, "Step Find data", "Step FIND Data");
    replaceWord(text, "Element NODEPOINT", labels_ == Labels::Element ? "ELEMENT Nodepoint" : "Element NODEPOINT");
  } else if (orienting_) {
    // The dialog is the active state, whatever view it was opened from.
    replaceWord(text, "Orientation", "ORIENTATION");
  } else if (shapeOn_) {
    // The deformed shape's own line: column and scale instead of the view list.
    const char* viewName = view_ == View::Xy ? "XY   " : view_ == View::Zx ? "ZX   " : view_ == View::ZY ? "ZY   " : "PERSP";
    // This text replaces the stored line, so the stored ranges no longer fit and are found again
    // from the words below.
    text = fmt::format("('_ ',A,' shape Column',I4,'/',I3,'  Scale',1PE10.3,'  < > Column Undeformed esc/Quit')",
                       viewName, shapeColumn_, disp_.cols, shapeFactor_ * shapeBase_);
    text.resize(80, ' ');
    ranges.clear();
    // The last occurrence is taken because Column also stands earlier in the line; searching for
    // Column U finds the one that is a key. The signs < > and esc are marked over three
    // characters, the other words on their first letter. A word at position 50 of the string
    // starts at column 51.
    for (const char* word : {"< >", "Column U", "Undeformed", "esc", "Quit"}) {
      const size_t at = text.rfind(word);
      if (at == std::string::npos) continue;
      const int len = std::string_view(word) == "< >" ? 3 : std::string_view(word) == "esc" ? 3 : 1;
      ranges.emplace_back(static_cast<int>(at) + 1, static_cast<int>(at) + len);
    }
  } else {
    switch (view_) {
      case View::Xy:
        replaceWord(text, "Xy", "XY");
        break;
      case View::Zx:
        replaceWord(text, "Zx", "ZX");
        break;
      case View::ZY:
        replaceWord(text, "zY", "ZY");
        break;
      case View::Perspective:
        replaceWord(text, "perspecTive", "PERSPECTIVE");
        break;
      case View::None:
        break;
    }
  }
  // Up to 79 columns of text, blanks to column 80: each cell drawn once
  // (the row is redrawn at every key).
  auto menuRow = [&](std::string_view line, int colour) {
    line = line.substr(0, 79);
    c_.writeText(1, 1, line, colour, sc.menuBackground);
    c_.writeText(1, 1 + static_cast<int>(line.size()), std::string(80 - line.size(), ' '), sc.normalColor,
                 sc.menuBackground);
  };
  // A message takes the place of the whole row, without hot keys, until the next key clears it.
  if (!message_.empty()) {
    menuRow(message_, sc.highlightColor);
    return;
  }
  menuRow(text, sc.normalColor);
  for (auto [a, b] : ranges)
    if (a >= 1 && b >= a && b <= 80) c_.writeText(1, a, text.substr(a - 1, b - a + 1), sc.highlightColor, sc.menuBackground);
}

// --- The deformed shape --------------------------------------------------------

void PlotView::computeShape() {
  // Fills shapeDisp_ with three translations and three rotations for each node and derives
  // shapeBase_, the scale at which the shape is easy to see. If the displacements cannot be
  // gathered, shapeBase_ stays 0, which shapeKey reports to the user.
  FeState& fe = s_.fe;
  FeModel m(s_);
  shapeDisp_.assign(nodes_ + 1, {});
  shapeBase_ = 0.0;
  if (!shapeUsable_) return;
  // The clamps keep the equation numbers inside the U array and the free count no larger than the
  // total, whatever the model holds.
  const int ndof = std::clamp<int>(fe.mfem(), 0, blk::GlobalU::entries), nf = std::clamp<int>(fe.nfem(), 0, ndof);
  // Columns lie one after another: with 100 rows, column 3 begins at offset 200.
  const float* col = disp_.values.data() + static_cast<size_t>(shapeColumn_ - 1) * disp_.rows;
  // The gathering takes constrained values from U: for the picture they are
  // the matrix's own rows (all equations given) or zero (free ones only).
  std::vector<float> savedU(ndof + 1);
  // Equations nf + 1 to ndof are the constrained ones. Their values in the model are overwritten
  // for the time of the gathering, so the old ones are saved first.
  for (int e = nf + 1; e <= ndof; ++e) {
    savedU[e] = m.globalU(e);
    m.globalU(e) = disp_.rows >= ndof ? col[e - 1] : 0.0f;
  }
  auto g = std::make_unique<NodalDisplacements>();
  const int rc = analysis::quietly(s_, [&] { return gatherDisplacements(s_, col, disp_.rows, *g); });
  // Put back before rc is looked at, so that a failed gathering also leaves the model's U as it
  // was.
  for (int e = nf + 1; e <= ndof; ++e) m.globalU(e) = savedU[e];
  if (rc) return;
  largestNode_ = 0;
  largestValue_ = 0.0;
  for (int n = 1; n <= nodes_; ++n) {
    std::array<float, 8> v = g->value[n];
    analysis::turnByNodalSystem(m, fe, n, v, false);
    // The gathered values count the DOFs from 1 to 6, shapeDisp_ from 0 to 5: places 0 to 2 are
    // the translations and 3 to 5 the rotations.
    for (int d = 1; d <= 6; ++d) shapeDisp_[n][d - 1] = finiteOr0(v[d]);
    if (defined_[n]) {
      const std::array<double, 3> t{shapeDisp_[n][0], shapeDisp_[n][1], shapeDisp_[n][2]};
      const double u = std::sqrt(dot(t, t));
      // The strict comparison keeps the first of several equal nodes. If nothing moves,
      // largestNode_ stays 0 and neither caption nor shape names a largest value.
      if (u > largestValue_) {
        largestValue_ = u;
        largestNode_ = n;
      }
    }
  }
  // The largest displacement of anything drawn, the beams' curves between
  // their nodes included (a span whose nodes only turn still bends), is
  // drawn as a tenth of the model radius.
  double largest = largestValue_;
  // The same line at scale 1 and at scale 0 has its points at the same stations, so the
  // differences are the displacements along the member. They grow linearly with the scale, so
  // measuring at scale 1 is enough.
  for (int k = 1; k <= modelElems_; ++k) {
    const auto moved = deformedLine(elems_[k], 1.0), still = deformedLine(elems_[k], 0.0);
    for (size_t j = 0; j < moved.size() && j < still.size(); ++j) {
      std::array<double, 3> d{};
      for (int c = 0; c < 3; ++c) d[c] = moved[j][c] - still[j][c];
      largest = std::max(largest, std::sqrt(dot(d, d)));
    }
  }
  // With a radius of 10 and a largest displacement of 0.02 the scale is 0.1 * 10 / 0.02 = 50,
  // which draws that displacement as 1. Nil or non-finite displacements give 0 instead of a
  // division.
  shapeBase_ = largest > 1.0e-30 && std::isfinite(largest) ? 0.1 * rho_ / largest : 0.0;
}

ScreenPoint PlotView::project(const std::array<double, 3>& x) const {
  const PicturePoint p = projectD(x);
  return {toPixel(p.x), toPixel(p.y)};
}

// Projects any point in centred coordinates and keeps fractions of a pixel. The formulas repeat
// those of orthographic() and projectPerspective() and must stay equal to them, or the deformed
// shape and the symbols would shift against the wire frame.
PicturePoint PlotView::projectD(const std::array<double, 3>& x) const {
  if (view_ == View::Perspective) {
    std::array<double, 3> p{};
    for (int i = 0; i < 3; ++i) p[i] = dot(rot_[i], x);
    const double f = (eye_ - rho_) / (eye_ - p[2]);
    return {p[0] * f / (rho_ * aspect_) * hw_, -p[1] * f / rho_ * hh_};
  }
  const OrthoAxes ax = axesOf(view_);
  double sc = std::max(half_[ax.h], half_[ax.v]);
  if (std::fabs(sc) < 0.0001 * std::max({half_[ax.h], half_[ax.v], half_[ax.depth], 0.001})) sc = half_[ax.depth];
  if (!(sc > 1.0e-30) || !std::isfinite(sc)) sc = rho_;
  return {x[ax.h] / (sc * aspect_ * 1.2) * hw_, -x[ax.v] / (sc * 1.2) * hh_};
}

// Finds the first beam element that joins a and b directly, in either direction, and returns its
// index in elems_; 0 means none, as elements start at 1. It scans the elements on each call.
int PlotView::beamBetween(int a, int b) const {
  FeModel m(s_);
  for (int k = 1; k <= modelElems_; ++k) {
    const auto& nodes = elems_[k].nodes;
    const int type = static_cast<int>(m.elemType(elems_[k].elem));
    if (type != etype::kBeam2 && type != etype::kBeam3) continue;
    for (size_t j = 1; j < nodes.size(); ++j)
      if ((nodes[j - 1] == a && nodes[j] == b) || (nodes[j - 1] == b && nodes[j] == a)) return k;
  }
  return 0;
}

// From node a (excluded) to node b (included): the straight chord between
// the moved nodes, or the cubic that the end translations and rotations
// give (axial movement linear along the member, the transverse deflection
// by the Hermite functions of the end deflections and slopes).
std::vector<std::array<double, 3>> PlotView::deformedSegment(int a, int b, double scale, bool beam) const {
  auto moved = [&](int n) {
    std::array<double, 3> p = x_[n];
    for (int c = 0; c < 3; ++c) p[c] += scale * shapeDisp_[n][c];
    return p;
  };
  std::vector<std::array<double, 3>> out;
  std::array<double, 3> axis{};
  for (int c = 0; c < 3; ++c) axis[c] = x_[b][c] - x_[a][c];
  const double len = std::sqrt(dot(axis, axis));
  // Without two defined ends and a length above zero there is no member axis to divide by, so the
  // straight chord is used.
  if (!beam || !defined_[a] || !defined_[b] || !(len > 1.0e-30)) {
    out.push_back(moved(b));
    return out;
  }
  for (double& v : axis) v /= len;
  // Splits a node's scaled translation into the part along the member and the rest across it. The
  // slope of the deflection is the rotation across the axis: a turn of 0.01 about z on a member
  // along x gives a slope of 0.01 in y.
  auto split = [&](int n, std::array<double, 3>& along, std::array<double, 3>& across, std::array<double, 3>& slope) {
    const std::array<double, 3> u{scale * shapeDisp_[n][0], scale * shapeDisp_[n][1], scale * shapeDisp_[n][2]};
    const std::array<double, 3> r{scale * shapeDisp_[n][3], scale * shapeDisp_[n][4], scale * shapeDisp_[n][5]};
    const double ua = dot(u, axis);
    for (int c = 0; c < 3; ++c) {
      along[c] = ua * axis[c];
      across[c] = u[c] - along[c];
    }
    slope = cross(r, axis);
  };
  std::array<double, 3> alongA, acrossA, slopeA, alongB, acrossB, slopeB;
  split(a, alongA, acrossA, slopeA);
  split(b, alongB, acrossB, slopeB);
  // Starts at step 1 because the point at node a is already in the line, put there by deformedLine
  // or by the segment before.
  for (int step = 1; step <= kCurveSteps; ++step) {
    const double t = static_cast<double>(step) / kCurveSteps;
    // At t = 0 just h1 is 1 and the others are 0, at t = 1 just h3, so the curve ends exactly on
    // the moved nodes. Halfway h1 and h3 are 0.5, h2 is 0.125 and h4 is -0.125. The slopes are
    // multiplied by the length because t is a fraction of it.
    const double h1 = 1 - 3 * t * t + 2 * t * t * t, h2 = t * (1 - t) * (1 - t);
    const double h3 = 3 * t * t - 2 * t * t * t, h4 = -t * t * (1 - t);
    std::array<double, 3> p{};
    for (int c = 0; c < 3; ++c)
      p[c] = x_[a][c] + t * len * axis[c] + (1 - t) * alongA[c] + t * alongB[c] + h1 * acrossA[c] +
             h2 * len * slopeA[c] + h3 * acrossB[c] + h4 * len * slopeB[c];
    out.push_back(p);
  }
  return out;
}

// Chains the segments of an element or group into one line that begins at its moved first node.
// The result is empty for an element without nodes or before computeShape has run.
std::vector<std::array<double, 3>> PlotView::deformedLine(const PlotElement& e, double scale) const {
  std::vector<std::array<double, 3>> out;
  if (e.nodes.empty() || shapeDisp_.empty()) return out;
  FeModel m(s_);
  const int sp = std::clamp<int>(s_.fe.ndspace(), 1, 4);
  const int type = e.elem ? static_cast<int>(m.elemType(e.elem)) : 0;
  // Beams are drawn curved except in the one-dimensional space, where the straight chord is used;
  // a group or tripod line has type 0 here.
  const bool beam = (type == etype::kBeam2 || type == etype::kBeam3) && sp != space::k1D;
  const int first = e.nodes[0];
  std::array<double, 3> p = x_[first];
  for (int c = 0; c < 3; ++c) p[c] += scale * shapeDisp_[first][c];
  out.push_back(p);
  for (size_t j = 1; j < e.nodes.size(); ++j) {
    const int a = e.nodes[j - 1], b = e.nodes[j];
    // A plot group follows the members' curves where it runs along one.
    bool curved = beam;
    int from = a, to = b;
    if (e.elem == 0 && !e.tripod && sp != space::k1D && beamBetween(a, b) != 0) curved = true;
    std::vector<std::array<double, 3>> part = deformedSegment(from, to, scale, curved);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Draws elements and groups at their displaced places with the automatic scale times the factor
// set by < and >. It works from shapeDisp_, so computeShape must have run for the column shown.
void PlotView::drawDeformed() {
  if (view_ == View::None || shapeDisp_.empty()) return;
  const double scale = shapeFactor_ * shapeBase_;
  auto screenLine = [&](const std::vector<std::array<double, 3>>& line, const PlotElement& e) {
    std::vector<PicturePoint> pts;
    for (size_t j = 0; j < line.size(); ++j) {
      // An undefined node keeps its corner place.
      pts.push_back(projectD(line[j]));
    }
    // An element with nodes gives at least the first point, so pts[0] exists here.
    if (!e.nodes.empty() && !defined_[e.nodes[0]]) pts[0] = {static_cast<double>(hw_ - 6), static_cast<double>(hh_ - 6)};
    return pts;
  };
  pen_.layer(PictureLayer::Deformed);
  c_.setLinePattern(kSolid);
  c_.setColor(kShapeColour);
  for (int k = 1; k <= modelElems_; ++k) pen_.polyline(screenLine(deformedLine(elems_[k], scale), elems_[k]));
  pen_.layer(PictureLayer::Groups);
  c_.setLinePattern(kGroupPattern);
  c_.setColor(plotColour::kGroup);
  for (int k = modelElems_ + 1; k <= modelElems_ + groups_; ++k)
    pen_.polyline(screenLine(deformedLine(elems_[k], scale), elems_[k]));
  // The largest displacement beside its node.
  if (largestNode_ != 0) {
    std::array<double, 3> p = x_[largestNode_];
    for (int c = 0; c < 3; ++c) p[c] += scale * shapeDisp_[largestNode_][c];
    const PicturePoint q = projectD(p);
    pen_.layer(PictureLayer::Deformed);
    c_.setColor(kShapeColour);
    // The number is the displacement itself, without the drawing scale.
    std::string text = fmt::format("(1PE9.2)", static_cast<float>(largestValue_));
    text.erase(0, text.find_first_not_of(' '));
    pen_.text(q.x + 4, q.y + 2, text);
  }
}

// Handles U, <, > and C. Keys other than U need the shape to be on; refusals set message_ and
// return without a redraw.
void PlotView::shapeKey(char ch) {
  if (!shapeUsable_) {
    message_ = " No displacement matrix on the plot line: no deformed shape";
    return;
  }
  if (ch == 'U') {
    shapeOn_ = !shapeOn_;
    if (shapeOn_) computeShape();
  } else if (!shapeOn_) {
    message_ = std::string(" ") + ch + ": the deformed shape is not shown (U shows it)";
    return;
  } else if (ch == '<') {
    // The factor is tested before it is halved or doubled, so repeated keys cannot drive it to
    // zero or to overflow.
    if (shapeFactor_ > 1.0e-6) shapeFactor_ /= 2.0;
  } else if (ch == '>') {
    if (shapeFactor_ < 1.0e6) shapeFactor_ *= 2.0;
  } else if (ch == 'C') {
    // Goes round the columns: with 3 of them, 1 leads to 2, 2 to 3 and 3 back to 1.
    shapeColumn_ = shapeColumn_ % disp_.cols + 1;
    computeShape();
    // The panels and the reactions follow the column shown.
    const DisplacementColumn d{disp_.values.data() + static_cast<size_t>(shapeColumn_ - 1) * disp_.rows, disp_.rows};
    buildPanels(s_, d, panels_);
    reactionsByNode(s_, d, symbols_.reactions, symbols_.hasReaction);
  }
  if (shapeOn_ && shapeBase_ == 0.0)
    message_ = fmt::format("(' U: column',I4,' of ',A,' moves nothing: no shape to draw')", shapeColumn_, disp_.name);
  redrawCurrent();
}

// --- Force diagrams ---------------------------------------------------------------

void PlotView::diagramKey() {
  if (!shapeUsable_) {
    message_ = " No displacement matrix on the plot line: no force diagram";
    return;
  }
  // The components of the space in turn, then none.
  const std::vector<int> comps = diagramComponents(std::clamp<int>(s_.fe.ndspace(), 1, 4));
  // With components 1, 2, 6 the key leads from 0 to 1, 2, 6 and back to 0, which means no diagram.
  // A component that is not in the list also goes to 0. The list must not be empty, as its front
  // is read.
  const auto at = std::find(comps.begin(), comps.end(), diagramComponent_);
  diagramComponent_ = diagramComponent_ == 0 ? comps.front() : at == comps.end() || at + 1 == comps.end() ? 0 : *(at + 1);
  message_ = diagramComponent_ == 0 ? std::string(" Diagram off")
                                    : fmt::format("(' Diagram ',A,'  column',I4,'   D: next')",
                                                  componentName(diagramComponent_), shapeColumn_);
  if (view_ == View::Perspective && tripodShown_)
    drawPerspectiveWithTripod();
  else if (view_ != View::None)
    redraw();
}

void PlotView::drawForceDiagram() {
  if (view_ == View::None || !shapeUsable_ || diagramComponent_ == 0) return;
  FeState& fe = s_.fe;
  FeModel m(s_);
  // The forces of the column shown, its constrained rows taken as the
  // deformed shape takes them.
  const int ndof = std::clamp<int>(fe.mfem(), 0, blk::GlobalU::entries), nf = std::clamp<int>(fe.nfem(), 0, ndof);
  const float* col = disp_.values.data() + static_cast<size_t>(shapeColumn_ - 1) * disp_.rows;
  std::vector<float> savedU(ndof + 1);
  // The constrained values are lent to the model as in computeShape and have to be put back on the
  // way out of the calculation.
  for (int e = nf + 1; e <= ndof; ++e) {
    savedU[e] = m.globalU(e);
    m.globalU(e) = disp_.rows >= ndof ? col[e - 1] : 0.0f;
  }
  auto g = std::make_unique<NodalDisplacements>();
  auto f = std::make_unique<MemberForces>();
  const int rc = analysis::quietly(s_, [&] { return gatherDisplacements(s_, col, disp_.rows, *g); });
  // The member forces are computed while the constrained values are still in place, which is why
  // these are restored after this step and not before.
  if (rc == 0) computeMemberForces(s_, *g, *f);
  for (int e = nf + 1; e <= ndof; ++e) m.globalU(e) = savedU[e];
  if (rc) return;

  const int c = diagramComponent_;
  std::vector<DiagramMember> members;
  for (size_t k = 1; k < elems_.size(); ++k) {
    const PlotElement& e = elems_[k];
    // Tripod lines and groups have no member forces, and a diagram needs a base line between two
    // ends.
    if (e.tripod || e.elem == 0 || e.nodes.size() < 2) continue;
    const int a = e.nodes.front(), b = e.nodes.back();
    if (!defined_[a] || !defined_[b]) continue;
    MemberDiagram d;
    // A member that gives no diagram or has no length is left out, since the stations below are
    // divided by the length.
    if (!memberDiagram(s_, *f, e.elem, kCurveSteps * 2, d) || !(d.length > 0.0)) continue;
    DiagramMember dm;
    dm.h1 = screen_[a].h;
    dm.v1 = screen_[a].v;
    dm.h2 = screen_[b].h;
    dm.v2 = screen_[b].v;
    // A positive moment about z on the side of -y, where it stretches the
    // member (a sagging beam's moment hangs below it); the rest on +y.
    dm.side = c == 6 ? -1 : 1;
    // The stations and the exact extremes, in order along the member.
    std::vector<std::pair<double, double>> pts;
    // Stations become fractions of the length: 1.5 on a member of length 4 is 0.375. The two
    // extremes are added because they may lie between stations, where the drawn curve would miss
    // them.
    for (size_t i = 0; i < d.x.size(); ++i) pts.emplace_back(d.x[i] / d.length, d.values[i][c]);
    const mload::Extreme& x = d.extreme[c];
    pts.emplace_back(x.atMax / d.length, x.max);
    pts.emplace_back(x.atMin / d.length, x.min);
    // The stable sort keeps points at the same place in the order they were entered, so an extreme
    // that falls on a station comes after it.
    std::stable_sort(pts.begin(), pts.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    for (const auto& [t, v] : pts) {
      dm.t.push_back(t);
      dm.value.push_back(v);
    }
    // The values at the ends and at the extremes (once each).
    auto mark = [&](double t, double v) {
      for (size_t i = 0; i < dm.t.size(); ++i)
        if (dm.t[i] == t && dm.value[i] == v) {
          if (std::find(dm.marks.begin(), dm.marks.end(), i) == dm.marks.end()) dm.marks.push_back(i);
          return;
        }
    };
    mark(dm.t.front(), dm.value.front());
    mark(dm.t.back(), dm.value.back());
    // An extreme equal to one of the end values gets no label of its own, so a constant force
    // shows just its two end numbers.
    if (x.max != dm.value.front() && x.max != dm.value.back()) mark(x.atMax / d.length, x.max);
    if (x.min != dm.value.front() && x.min != dm.value.back()) mark(x.atMin / d.length, x.min);
    members.push_back(std::move(dm));
  }
  // The largest value is drawn an eighth of the picture's height from its
  // member.
  drawDiagrams(pen_, c_, members, std::max(8, hh_ / 4), kDiagramColour);
}

// --- Inspection ------------------------------------------------------------------

int PlotView::itemCount() const {
  // Elements and groups are counted together in element mode; the tripod's lines, which follow
  // them in elems_, are not.
  return labels_ == Labels::Element ? modelElems_ + groups_ : nodes_;
}

ScreenPoint PlotView::itemPoint(int item) const {
  if (labels_ == Labels::Element) return item >= 1 && item < static_cast<int>(labelPt_.size()) ? labelPt_[item] : ScreenPoint{};
  return item >= 1 && item <= nodes_ ? screen_[item] : ScreenPoint{};
}

// Has to be called while the flags and positions are still those used for drawing, because XOR
// removes an image just where it was put. Callers change them after this and then call
// showOverlays.
void PlotView::hideOverlays() {
  // Taken off in the reverse order of putting on, so that XOR restores.
  if (cursorOn_) c_.putImageXor(curH_ - 6, curV_ - 6, marker_);
  if (markerOn_) c_.putImageXor(markerAt_.h - 6, markerAt_.v - 6, marker_);
}

void PlotView::showOverlays() {
  if (markerOn_) c_.putImageXor(markerAt_.h - 6, markerAt_.v - 6, marker_);
  if (cursorOn_) c_.putImageXor(curH_ - 6, curV_ - 6, marker_);
}

// item is read in the mode held in highlightedLabels_, so highlight() sets that first. An element
// is drawn with a square on each of its nodes, a nodepoint as one square.
void PlotView::drawItem(int item, int colour) {
  c_.setColor(colour);
  c_.setLinePattern(kSolid);
  auto square = [&](ScreenPoint p) {
    c_.fillRectangle(p.h - 2, p.v - 2, p.h + 2, p.v + 2);
    const double h = p.h, v = p.v;
    pen_.polyline({{h - 2, v - 2}, {h + 2, v - 2}, {h + 2, v + 2}, {h - 2, v + 2}, {h - 2, v - 2}});
  };
  if (highlightedLabels_ == Labels::Element) {
    if (item < 1 || item >= static_cast<int>(elems_.size())) return;
    drawElementLines(elems_[item]);
    for (int n : elems_[item].nodes) square(screen_[n]);
  } else {
    if (item < 1 || item > nodes_) return;
    square(screen_[item]);
  }
}

// Expects an item between 1 and itemCount(). The overlays that the redraw put back are taken off
// before the item is drawn, because a later XOR would otherwise restore the wrong pixels beneath
// them.
void PlotView::highlight(int item) {
  // The picture is drawn anew, so that only the current item is marked.
  redrawCurrent();
  hideOverlays();
  highlightedLabels_ = labels_;
  const PictureLayer was = pen_.currentLayer();
  pen_.layer(PictureLayer::Current);
  drawItem(item, kHighlight);
  pen_.layer(was);
  highlighted_ = item;
  if (labels_ == Labels::Element) {
    const auto& nodes = elems_[item].nodes;
    // The marker sits on the element's last node, or on its label point if it has no nodes.
    markerAt_ = nodes.empty() ? labelPt_[item] : screen_[nodes.back()];
  } else {
    markerAt_ = screen_[item];
  }
  markerOn_ = true;
  showOverlays();
  showPanel(item);
}

void PlotView::clearPanel() {
  c_.clearText(kPanelTop, kPanelLeft, c_.textRows(), kPanelRight, s_.screen.menuBackground);
}

void PlotView::showPanel(int item) {
  if (labels_ == Labels::Element) {
    panel_ = &panels_.element[item];
    panelNumber_ = elems_[item].label;
  } else {
    FeModel m(s_);
    panel_ = &panels_.node[item];
    panelNumber_ = m.nodeNumber(item);
  }
  // A newly shown item starts at its first line, wherever the panel before had been scrolled to.
  panelFirst_ = 1;
  showPanelPage();
}

void PlotView::showPanelPage() {
  clearPanel();
  if (!panel_) return;
  const int n = static_cast<int>(panel_->size());
  const Screen& sc = s_.screen;
  // The header holds the item's number, the first line shown and the number of lines: 4 + 4 + 1 +
  // 3 = 12 characters, the width of the panel.
  c_.writeText(kPanelTop, kPanelLeft, fmt::format("(I4,I4,'/',I3.3)", panelNumber_, panelFirst_, n), sc.highlightColor,
               sc.menuBackground);
  for (int j = 0; j < kPanelPageLines && panelFirst_ + j <= n; ++j)
    c_.writeText(kPanelTop + 1 + j, kPanelLeft, (*panel_)[panelFirst_ - 1 + j], sc.normalColor, sc.menuBackground);
}

void PlotView::scrollPanel(Key k) {
  if (!panel_) return;
  const int n = static_cast<int>(panel_->size());
  const int lastPage = 1 + kPanelPageLines * std::max(0, (n - 1) / kPanelPageLines);
  int first = panelFirst_;
  if (k.scan == scan::kUp) first -= 1;
  if (k.scan == scan::kDown) first += 1;
  if (k.scan == scan::kPgUp) first -= kPanelPageLines;
  if (k.scan == scan::kPgDn) first += kPanelPageLines;
  if (k.scan == scan::kHome) first = 1;
  if (k.scan == scan::kEnd) first = lastPage;
  // The clamp holds single steps and pages alike, so Down does not go past the start of the last
  // page.
  panelFirst_ = std::clamp(first, 1, lastPage);
  showPanelPage();
}

// Clamps the item to the valid range, so callers may pass a number beyond either end. With no
// items nothing changes.
void PlotView::stepTo(int item) {
  const int count = itemCount();
  if (count == 0) return;
  current_ = std::clamp(item, 1, count);
  highlight(current_);
}

// Finds the items nearest to the cursor by squared distance. Pixels are whole numbers, so equal
// distances compare exactly: with the cursor at 0, 0 the points 3, 4 and 5, 0 both give 25 and
// both match. Nodes that lie behind one another in the view are found together in this way.
void PlotView::pick() {
  double best = 1.0e20;
  matches_.clear();
  const int count = itemCount();
  for (int k = 1; k <= count; ++k) {
    const ScreenPoint p = itemPoint(k);
    const double dh = p.h - curH_, dv = p.v - curV_, d = dh * dh + dv * dv;
    if (d < best) {
      best = d;
      matches_.assign(1, k);
    } else if (d == best) {
      matches_.push_back(k);
    }
  }
  stepMatches_ = false;
  if (matches_.size() == 1) {
    current_ = matches_[0];
    highlight(current_);
  } else if (matches_.size() > 1) {
    // With several matches none is shown yet; the next key goes to answerMatchList, which marks
    // the first of them.
    panel_ = nullptr;
    clearPanel();
    const Screen& sc = s_.screen;
    c_.writeText(kPanelTop, kPanelLeft, fmt::format("(I2,' Matches')", static_cast<int>(matches_.size())),
                 sc.highlightColor, sc.menuBackground);
    c_.writeText(kPanelTop + 2, kPanelLeft, "Press a key!", sc.normalColor, sc.menuBackground);
    waitingForKey_ = true;
  }
}

// Matches and panel belong to items of the old kind and are dropped. The picture is not redrawn
// here, callers do that.
void PlotView::setLabels(Labels l) {
  labels_ = l;
  matches_.clear();
  stepMatches_ = false;
  panel_ = nullptr;
  clearPanel();
}

// --- The orientation dialog --------------------------------------------------------

std::optional<std::string> PlotView::readNumberLine(int row) {
  // Reads the answer character by character and shows it with an underscore as cursor. Esc gives
  // an empty text, which the dialog takes as leaving the angle alone.
  const Screen& sc = s_.screen;
  std::string text;
  if (s_.screen.con.headless()) {
    // Scripted input gives the answer as one line.
    text = s_.screen.readLine(12);
    c_.writeText(row, kPanelLeft, text, sc.highlightColor, sc.menuBackground);
    return text;
  }
  for (;;) {
    c_.clearText(row, kPanelLeft, row, kPanelRight, sc.menuBackground);
    c_.writeText(row, kPanelLeft, text + "_", sc.highlightColor, sc.menuBackground);
    show();
    const Key k = nextKey();
    if (k.scan == scan::kEnter || k.ch == 13) return text;
    if (isEsc(k)) return std::string();
    if ((k.scan == scan::kBackspace || k.ch == 8) && !text.empty()) text.pop_back();
    const char c = k.ch;
    // At most 11 characters, so that text and underscore fit the 12 columns of the panel.
    // Characters that cannot stand in a number are ignored.
    if (text.size() < 11 && ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e'))
      text += c;
  }
}

void PlotView::orientationDialog() {
  // Runs its own key loop until Esc, Q or P and changes theta_ alone; the picture is drawn with
  // the new angles by menuKey after the return.
  const Screen& sc = s_.screen;
  orienting_ = true;
  auto list = [&] {
    clearPanel();
    c_.writeText(2, kPanelLeft, "Angle about ", sc.highlightColor, sc.menuBackground);
    const char* heads[3] = {"  z  - axis", "  y' - axis", "  x\" - axis"};
    for (int k = 1; k <= 3; ++k) {
      c_.writeText(2 + 2 * k - 1, kPanelLeft, heads[k - 1], sc.normalColor, sc.menuBackground);
      c_.writeText(2 + 2 * k, kPanelLeft, fmt::format("(F9.2)", static_cast<float>(theta_[k] * kDegPerRad)),
                   sc.normalColor, sc.menuBackground);
    }
    c_.writeText(10, kPanelLeft, "Z Y X: angle", sc.normalColor, sc.menuBackground);
    c_.writeText(11, kPanelLeft, "Esc Q P: ok", sc.normalColor, sc.menuBackground);
  };
  list();
  drawMenu();
  show();
  for (;;) {
    const Key k = nextKey();
    const char ch = upper(k.ch);
    // A notice from writing a picture lasts until the next key, as in handleKey.
    if (!message_.empty()) {
      message_.clear();
      drawMenu();
    }
    if (isEsc(k) || ch == 'Q' || ch == 'P') break;
    if (ch == 'W') {
      // The dialog's picture too: the angles as they stand.
      writePicture();
      drawMenu();
      show();
      continue;
    }
    const int which = ch == 'Z' ? 1 : ch == 'Y' ? 2 : ch == 'X' ? 3 : 0;
    if (which == 0) continue;
    c_.writeText(kPromptRow, kPanelLeft, which == 1 ? "z angle deg?" : which == 2 ? "y' angle deg" : "x\" angle deg",
                 sc.highlightColor, sc.menuBackground);
    show();
    const std::optional<std::string> line = readNumberLine(kPromptRow + 1);
    const std::string text = line.value_or("");
    // A text without a digit, such as an empty answer or a lone minus sign, leaves the angle
    // unchanged.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const std::optional<double> v = fmt::readReal(text);
      if (v && std::isfinite(*v)) {
        // Kept within one turn, so that any number typed gives a usable angle.
        theta_[which] = static_cast<float>(std::fmod(*v, 360.0)) * kRadPerDeg;
      } else {
        c_.writeText(kPromptRow + 3, kPanelLeft, "not a number", sc.highlightColor, sc.menuBackground);
      }
    }
    list();
    show();
  }
  orienting_ = false;
  clearPanel();
}

// --- Keys ----------------------------------------------------------------------------

Key PlotView::nextKey() {
  // When the input has ended, the exception passes through any dialog and through run(), as
  // neither catches it, so no loop waits for a key that cannot come.
  s_.screen.aboutToWait();
  const std::optional<Key> k = display_.readKey();
  if (!k) throw EndOfInput{};
  return *k;
}

void PlotView::writeVectorPicture() {
  // Both files share one stem, so the pair belongs together. An empty answer from
  // writeVectorPictures means success, otherwise it is the reason shown.
  const std::string stem = nextPictureStem(".");
  if (stem.empty()) {
    message_ = " G: no free picture name (velor001 .. velor999 all taken)";
  } else if (const std::string why = writeVectorPictures(record_, c_, stem + ".svg", stem + ".pdf"); why.empty()) {
    message_ = " G: pictures written to " + stem + ".svg and " + stem + ".pdf";
  } else {
    message_ = " G: " + stem + ".svg and .pdf not written: " + why;
  }
  printText(s_, message_);
}

// Keys that would do nothing where they are pressed say why.
bool PlotView::silentKeyExplained(char ch) {
  // Returns true when it has set a message, and handleKey then passes the key to no other handler.
  // The first case covers shape keys while stepping or finding, the second keys that need a view.
  if (mode_ != Mode::Menu && !scrolling_ && (ch == 'U' || ch == '<' || ch == '>' || ch == 'C')) {
    message_ = std::string(" ") + ch + ": works in the view menu; Esc leaves " +
               (mode_ == Mode::Step ? "stepping" : "finding") + " first";
    return true;
  }
  if (mode_ == Mode::Menu && view_ == View::None && (ch == 'S' || ch == 'F' || ch == 'U' || ch == 'L')) {
    message_ = std::string(" ") + ch + ": choose a view first (X Z Y T or O)";
    return true;
  }
  return false;
}

void PlotView::writePicture() {
  // The canvas is written as it stands, menu row, panel, cursor and marker included. The message
  // is set afterwards and reaches the canvas with the caller's next drawMenu().
  const std::string name = nextPictureName(".");
  if (name.empty()) {
    message_ = " W: no free picture name (velor001.png .. velor999.png all exist)";
  } else if (const std::string why = writeCanvasPng(c_, name); why.empty()) {
    message_ = " W: picture written to " + name;
  } else {
    message_ = " W: " + name + " not written: " + why;
  }
  printText(s_, message_);
}

// Handles one key and returns false to end run(), which happens for Esc or Q in the menu. The
// order of the branches is the priority: a pending match list first, then the picture keys, which
// work in each mode, then explanations, numbers, scrolling and the mode's own keys.
bool PlotView::handleKey(Key k) {
  const char ch = upper(k.ch);
  // A picture taken right after another one shows the view's menu line,
  // not the name of the file written before.
  const bool pictureNotice = message_.rfind(" W:", 0) == 0 || message_.rfind(" G:", 0) == 0;
  message_.clear();
  // The old notice is still on the canvas although message_ is empty, so the row has to be redrawn
  // before the picture is taken.
  if (pictureNotice && (ch == 'W' || ch == 'G')) drawMenu();
  // The call has an effect of its own: it marks the first match and then says whether the key is
  // still to be handled below.
  if (waitingForKey_ && !answerMatchList(k, ch)) {
    // The key only answered "Press a key!".
  } else if (ch == 'W') {
    writePicture();
  } else if (ch == 'G') {
    writeVectorPicture();
  } else if (silentKeyExplained(ch)) {
    // The menu line says why the key does nothing here.
  } else if (ch == 'L' && !scrolling_) {
    toggleNumbers();
  } else if (scrolling_) {
    // Esc ends the scrolling alone; the mode beneath it and the panel stay.
    if (isEsc(k))
      scrolling_ = false;
    else
      scrollPanel(k);
  } else if (mode_ == Mode::Menu) {
    if (isEsc(k) || ch == 'Q') return false;
    menuKey(ch);
  } else {
    inspectionKey(k, ch);
  }
  drawMenu();
  show();
  return true;
}

// After the match list: step through the matches, the key that answered
// "Press a key!" taken as the first step (or whatever it means here).
// True when the key goes on to mean that.
bool PlotView::answerMatchList(Key k, char ch) {
  // Reached after pick() has found more than one match, so matches_[0] exists. Down then goes from
  // the first match to the second, while a key not listed below has done its work by answering.
  waitingForKey_ = false;
  stepMatches_ = true;
  matchPos_ = 0;
  highlight(matches_[0]);
  current_ = matches_[0];
  const bool step = k.scan == scan::kUp || k.scan == scan::kDown || k.scan == scan::kHome || k.scan == scan::kEnd;
  return step || isEsc(k) || ch == 'W' || ch == 'G' || ch == 'Q' || ch == 'V' || ch == 'F' || ch == 'E' ||
         ch == 'N' || ch == 'D' || ch == 'L';
}

// Node and element numbers on and off.
void PlotView::toggleNumbers() {
  // highlight() redraws the picture itself, so a marked item keeps its mark and its panel without
  // a second redraw.
  numbersOn_ = !numbersOn_;
  const int was = highlighted_;
  if (was != 0)
    highlight(was);
  else
    redrawCurrent();
}

// A key of the view's menu: the views, labels, stepping, finding, the
// deformed shape.
void PlotView::menuKey(char ch) {
  // tripodShown_ tells redrawCurrent which of the two perspective pictures to repeat, so each case
  // that draws a picture sets it to match.
  switch (ch) {
    case 'X':
      chooseView(View::Xy);
      tripodShown_ = false;
      break;
    case 'Z':
      chooseView(View::Zx);
      tripodShown_ = false;
      break;
    case 'Y':
      chooseView(View::ZY);
      tripodShown_ = false;
      break;
    case 'T':
      chooseView(View::Perspective);
      tripodShown_ = false;
      break;
    case 'O':
      // Leaving the dialog switches to perspective with the tripod even when no angle was changed.
      orientationDialog();
      drawPerspectiveWithTripod();
      tripodShown_ = true;
      break;
    case 'E':
    case 'N':
      setLabels(ch == 'E' ? Labels::Element : Labels::Nodepoint);
      menuLine_ = 12;
      // The pixels in screen_ are still valid, so a plain redraw is enough to move the label
      // crosses to the other kind of item.
      if (view_ != View::None) redraw();
      tripodShown_ = false;
      break;
    case 'S':
      if (view_ == View::None || itemCount() == 0) break;
      mode_ = Mode::Step;
      menuLine_ = 12;
      matches_.clear();
      stepTo(1);
      break;
    case 'F':
      if (view_ == View::None) break;
      mode_ = Mode::Find;
      menuLine_ = 12;
      // The overlays come off before cursorOn_ changes, so that each call sees the flags that
      // match the canvas.
      hideOverlays();
      cursorOn_ = true;
      showOverlays();
      break;
    case 'V':
      // Changes the menu line alone; the view and the picture stay as they are.
      menuLine_ = 11;
      break;
    case 'U':
    case '<':
    case '>':
    case 'C':
      shapeKey(ch);
      break;
    case 'D':
      diagramKey();
      break;
    default:
      break;
  }
}

// A key while stepping or finding: back to the menu, other labels, the
// data panel, finding again, or moving through the items or the cursor.
void PlotView::inspectionKey(Key k, char ch) {
  // Reached in the modes Step and Find. While finding, the same keys either walk through the
  // matches of a pick or move the cursor, depending on stepMatches_.
  const bool finding = mode_ == Mode::Find;
  if (isEsc(k) || ch == 'Q' || ch == 'V') {
    hideOverlays();
    // The flag is cleared between the two calls, so the cursor disappears while the marker of the
    // current item comes back.
    cursorOn_ = false;
    showOverlays();
    mode_ = Mode::Menu;
    menuLine_ = 11;
    stepMatches_ = false;
  } else if (ch == 'E' || ch == 'N') {
    // The old item's mark goes with a redraw in the new label mode.
    setLabels(ch == 'E' ? Labels::Element : Labels::Nodepoint);
    // In finding no item is marked after the change of labels, while stepping starts again at the
    // first one.
    redrawCurrent();
    if (!finding) stepTo(1);
  } else if (ch == 'D') {
    // Scrolling needs a panel on show; without one the key has no effect.
    if (panel_) scrolling_ = true;
  } else if (ch == 'F') {
    if (!finding) {
      mode_ = Mode::Find;
      matches_.clear();
      hideOverlays();
      cursorOn_ = true;
      showOverlays();
    }
    // When already finding, F gives up the match list and returns the arrows to the cursor.
    stepMatches_ = false;
  } else if (!finding || stepMatches_) {
    stepKey(k, ch, finding);
  } else {
    cursorKey(k, ch);
  }
}

// Stepping through the items, or through the matches of a pick.
void PlotView::stepKey(Key k, char ch, bool finding) {
  // pos counts from 1 in both cases, so matchPos_, which counts from 0, is shifted by one here and
  // back again below.
  const bool inMatches = finding && stepMatches_;
  const int count = inMatches ? static_cast<int>(matches_.size()) : itemCount();
  int pos = inMatches ? matchPos_ + 1 : current_;
  const int was = pos;
  // Down goes on down the list, Up back up it.
  if (k.scan == scan::kDown && pos < count) ++pos;
  if (k.scan == scan::kUp && pos > 1) --pos;
  if (k.scan == scan::kHome) pos = 1;
  if (k.scan == scan::kEnd) pos = count;
  // X asks for a new pick at the cursor, which has not moved while the matches were stepped
  // through.
  if (finding && ch == 'X') {
    stepMatches_ = false;
    // At either end of the list Up or Down leaves pos as it was and nothing is redrawn. Home and
    // End mark their item again even if it is the current one.
    pick();
  } else if (pos != was || k.scan == scan::kHome || k.scan == scan::kEnd) {
    if (inMatches) {
      matchPos_ = pos - 1;
      current_ = matches_[matchPos_];
      highlight(current_);
    } else {
      stepTo(pos);
    }
  }
}

// Finding with the cursor: the arrows move it by the step, - and + change
// the step, X picks what lies under it.
void PlotView::cursorKey(Key k, char ch) {
  // The new position is worked out in h and v first, because the overlays must be taken off at the
  // old one.
  int h = curH_, v = curV_;
  if (k.scan == scan::kUp) v -= step_;
  if (k.scan == scan::kDown) v += step_;
  if (k.scan == scan::kLeft) h -= step_;
  if (k.scan == scan::kRight) h += step_;
  // The step stays between 1 and 10 pixels.
  if (ch == '-' || ch == '_') step_ = std::max(1, step_ - 1);
  if (ch == '=' || ch == '+') step_ = std::min(10, step_ + 1);
  // Home and End mark the first or last item and leave the cursor where it is.
  if (k.scan == scan::kHome) stepTo(1);
  if (k.scan == scan::kEnd) stepTo(itemCount());
  // Keeps the cursor inside the frame, whose edges are these same limits.
  h = std::clamp(h, -hw_, hw_ - 1);
  v = std::clamp(v, 1 - hh_, hh_ - 1);
  if (h != curH_ || v != curV_) {
    hideOverlays();
    curH_ = h;
    curV_ = v;
    showOverlays();
  }
  if (ch == 'X') pick();
}

void PlotView::run() {
  // Has to come first: it sets the viewport and origin the drawing relies on and saves the marker
  // image.
  start();
  while (handleKey(nextKey())) {
  }
}

void PlotView::start() {
  // The 11 x 11 square saved as the cursor and marker image.
  c_.clearAll();
  // The window fills the lower left of the raster, with the origin in its middle. With hw_ = 267
  // and hh_ = 231 on 640 by 480 it spans 0..533 by 18..479 and the origin is at 267, 249.
  c_.setViewport(0, c_.height() - 2 * hh_, 2 * hw_ - 1, c_.height() - 1);
  c_.setOrigin(hw_, c_.height() - hh_);
  c_.setLinePattern(kSolid);
  c_.setColor(kHighlight);
  c_.rectangle(-5, -5, 5, 5);
  // The image runs from -6 to 6, one pixel beyond the square on each side. Putting it at h - 6, v
  // - 6 therefore centres it on h, v, as the overlay calls do. It must be saved before the window
  // is cleared.
  marker_ = c_.saveImage(-6, -6, 6, 6);
  c_.clearViewport();
  drawFrame();
  drawMenu();
  show();
}

}  // namespace velor
