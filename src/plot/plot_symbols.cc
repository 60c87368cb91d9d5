/*
 * Turns the model's supports, springs and loads, and the reactions set beside them, into pen
 * strokes around the projected nodes. gatherPlotSymbols reads the model once into a PlotSymbols,
 * dropping what the model's space has no DOF for; the three public draw functions then read that
 * and a PlotScene without touching the model again. Each of them first sets its own layer, colour
 * and solid pattern on the pen. Directions pass through screenDirection, which projects them at
 * the node, while symbol sizes are fixed in pixels, so symbols keep their size when the view scale
 * changes. Screen y grows downwards throughout, so {0, 1} points down.
 */
#include "plot/plot_symbols.h"

#include <algorithm>
#include <cmath>

#include "core/format.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"

namespace velor {

namespace {

constexpr double kSize = 8.0;  // pixels: half the base of a support's triangle
constexpr double kPi = 3.14159265358979323846;

PicturePoint operator+(PicturePoint a, PicturePoint b) { return {a.x + b.x, a.y + b.y}; }
PicturePoint operator-(PicturePoint a, PicturePoint b) { return {a.x - b.x, a.y - b.y}; }
PicturePoint operator*(PicturePoint a, double f) { return {a.x * f, a.y * f}; }
double length(PicturePoint a) { return std::hypot(a.x, a.y); }
// A vector too short to have a direction gives {0, 0} instead of a division by almost zero. The
// result's length is thus either 1 or 0, and callers test it against 0.5 to learn whether there is
// a direction.
PicturePoint unit(PicturePoint a) {
  const double l = length(a);
  return l > 1.0e-9 ? a * (1.0 / l) : PicturePoint{0, 0};
}
// A quarter turn; its length is that of a, so the normal of a unit vector needs no scaling.
PicturePoint perp(PicturePoint a) { return {-a.y, a.x}; }
double dot3(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm3(const std::array<double, 3>& a) { return std::sqrt(dot3(a, a)); }

// DOF 1 is 0x40 and DOF 6 is 0x02; the same numbering is used in spaceMask.
uint8_t dofBit(int d) { return static_cast<uint8_t>(0x80 >> d); }

PicturePoint at(const PlotScene& scene, int n) { return scene.project(scene.x[n]); }

// The screen direction of a global direction at node n, scaled by how much
// of it the view shows (0 for a direction straight at the eye).
PicturePoint screenDirection(const PlotScene& scene, int n, const std::array<double, 3>& dir) {
  // The negated test also turns away a NaN length, which a plain l <= 0 would let through.
  const double l = norm3(dir);
  if (!(l > 0.0)) return {0, 0};
  std::array<double, 3> q = scene.x[n];
  // The direction is found by projecting a second point, 5 % of the model radius away from the
  // node, and taking the difference. This follows whatever projection the scene uses, and the step
  // scales with the model.
  for (int c = 0; c < 3; ++c) q[c] += dir[c] / l * 0.05 * scene.rho;
  return scene.project(q) - at(scene, n);
}

// Away from the structure at node n: against the mean direction of the
// members that meet there; straight down the screen when that says nothing.
PicturePoint outward(const PlotScene& scene, int n) {
  // Unit vectors are summed, so a long member counts no more than a short one. Two members in line
  // through the node cancel out, and the fallback straight down applies.
  PicturePoint sum{0, 0};
  const PicturePoint p = at(scene, n);
  if (n < static_cast<int>(scene.neighbours.size()))
    for (int m : scene.neighbours[n])
      if (m >= 1 && m <= scene.nodes && scene.defined[m]) sum = sum + unit(at(scene, m) - p);
  const PicturePoint o = unit(sum * -1.0);
  return length(o) > 0.5 ? o : PicturePoint{0, 1};
}

// Where a pinned support or a roller stands: below the node, as drawn by
// hand, unless a member leaves the node downwards (a hanging end).
PicturePoint below(const PlotScene& scene, int n) {
  // A member counts as leaving downwards when its screen direction has y above 0.7, roughly within
  // 45 degrees of straight down. One such member is enough to hand the choice to outward.
  const PicturePoint p = at(scene, n);
  if (n < static_cast<int>(scene.neighbours.size()))
    for (int m : scene.neighbours[n])
      if (m >= 1 && m <= scene.nodes && scene.defined[m] && unit(at(scene, m) - p).y > 0.7) return outward(scene, n);
  return {0, 1};
}

// Text kept inside the plot window.
void textInside(PlotPen& pen, const PlotScene& scene, double x, double y, const std::string& text) {
  // Characters are taken as 8 pixels wide and 16 high, with x and y the upper left corner. The
  // inner max keeps the upper limit from falling under the lower one, which std::clamp does not
  // allow; text wider than the window then starts at its left edge.
  const double w = 8.0 * static_cast<double>(text.size());
  x = std::clamp(x, scene.left + 1.0, std::max(scene.left + 1.0, scene.right - w));
  y = std::clamp(y, scene.top + 1.0, std::max(scene.top + 1.0, scene.bottom - 16.0));
  pen.text(x, y, text);
}

// Draws a ground line centred on c and across the unit vector a, with five hatch strokes on the
// side a points to. With kSize 8 the line is 22.4 pixels long and the strokes start 4.8 pixels
// apart.
void ground(PlotPen& pen, PicturePoint c, PicturePoint a) {
  const PicturePoint s = perp(a);
  pen.line(c + s * (1.4 * kSize), c - s * (1.4 * kSize));
  for (int k = -2; k <= 2; ++k) {
    const PicturePoint from = c + s * (k * 0.6 * kSize);
    pen.line(from, from + a * 4.0 - s * 3.0);
  }
}

// A triangle with its apex at p and its base kSize * 1.5 along a.
PicturePoint triangle(PlotPen& pen, PicturePoint p, PicturePoint a) {
  // Returns the middle of the base, from which callers place the ground line or the roller wheels.
  // The outline repeats p at the end because a polyline does not close by itself.
  const PicturePoint b = p + a * (1.5 * kSize), s = perp(a);
  pen.polyline({p, b + s * kSize, b - s * kSize, p});
  return b;
}

// Twelve chords; the thirteenth point falls on the first and closes the outline.
void circle(PlotPen& pen, PicturePoint c, double r) {
  std::vector<PicturePoint> pts;
  for (int k = 0; k <= 12; ++k) {
    const double t = 2 * kPi * k / 12;
    pts.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  pen.polyline(pts);
}

// A spring symbol: straight for the first fifth, six teeth at 0.3 to 0.8 of the way, then straight
// to the end. The teeth stand 3 pixels to either side however long the spring is.
void zigzag(PlotPen& pen, PicturePoint from, PicturePoint to) {
  const PicturePoint d = to - from, s = perp(unit(d)) * 3.0;
  std::vector<PicturePoint> pts{from, from + d * 0.2};
  for (int k = 1; k <= 6; ++k) pts.push_back(from + d * (0.2 + 0.1 * k) + s * (k % 2 ? 1.0 : -1.0));
  pts.push_back(from + d * 0.9);
  pts.push_back(to);
  pen.polyline(pts);
}

// An arc about c of radius r for a moment turning counter-clockwise on the
// screen (sign > 0) or clockwise, with its arrow head at the end.
void momentArc(PlotPen& pen, PicturePoint c, double r, double sign) {
  std::vector<PicturePoint> pts;
  // The arc covers 270 degrees, from 45 to 315, leaving a gap on the right where the direction can
  // be read.
  const double t0 = 0.25 * kPi, t1 = 1.75 * kPi;
  for (int k = 0; k <= 16; ++k) {
    const double t = t0 + (t1 - t0) * k / 16;
    const double a = sign > 0 ? t : -t;
    // The sine is subtracted because screen y grows downwards; without that a positive sign would
    // turn clockwise. A negative sign mirrors the angle, so the same loop draws the other sense.
    pts.push_back({c.x + r * std::cos(a), c.y - r * std::sin(a)});
  }
  pen.polyline(pts);
  // The last chord stands in for the tangent, so the head follows the direction in which the
  // points were laid.
  const PicturePoint tip = pts.back(), before = pts[pts.size() - 2];
  const PicturePoint d = unit(tip - before), s = perp(d);
  pen.line(tip, tip - d * 5.0 + s * 3.0);
  pen.line(tip, tip - d * 5.0 - s * 3.0);
}

// The field has a fixed width; its leading blanks are cut so that the text begins at its anchor
// and its length gives the drawn width.
std::string shortValue(double v) {
  std::string t = fmt::format("(1PE9.2)", static_cast<float>(v));
  const size_t a = t.find_first_not_of(' ');
  return a == std::string::npos ? t : t.substr(a);
}

// Forces and moments acting at p (node n): arrows ending at p, arcs about it.
void drawActions(PlotPen& pen, const PlotScene& scene, int n, PicturePoint p, const std::array<double, 3>& force,
                 const std::array<double, 3>& moment, double fmax, double mmax) {
  // fmax and mmax must be the largest norms over all actions drawn together. A force of half fmax
  // gets an arrow of 14 + 17 = 31 pixels, the largest one 48, and small forces stay visible
  // through the 14.
  const double f = norm3(force);
  if (f > 0.0 && fmax > 0.0) {
    const PicturePoint d = screenDirection(scene, n, force);
    const double len = 14.0 + 34.0 * f / fmax;
    // The first test is relative to the model radius, so rounding left over from a force along the
    // line of sight is not taken for a direction.
    if (length(d) > 1.0e-6 * scene.rho + 1.0e-9 && length(unit(d)) > 0.5) {
      drawArrow(pen, p - unit(d) * len, p);
    } else {
      // Straight at the eye or away: a circle with a dot or a cross.
      circle(pen, p, 5);
      // towardEye points out of the screen: a positive product is a force coming at the viewer and
      // gets the dot, the tip of an arrow; otherwise the cross.
      const double s = dot3(force, scene.towardEye);
      if (s > 0) pen.polyline({p});
      else {
        pen.line(p + PicturePoint{-3, -3}, p + PicturePoint{3, 3});
        pen.line(p + PicturePoint{-3, 3}, p + PicturePoint{3, -3});
      }
    }
  }
  const double m = norm3(moment);
  if (m > 0.0 && mmax > 0.0) {
    // The moment is split into the part about the line of sight, drawn as an arc, and the rest,
    // drawn as an arrow. By the right-hand rule a positive part turns counter-clockwise on the
    // screen. Parts under a thousandth of the whole are left out as rounding.
    const double about = dot3(moment, scene.towardEye);
    const double r = 7.0 + 7.0 * m / mmax;
    if (std::fabs(about) > 1.0e-3 * m) momentArc(pen, p, r * std::fabs(about) / m + 3.0, about);
    // What turns about an axis in the screen: a double arrow along it.
    std::array<double, 3> inPlane{};
    // Taking away the component along towardEye leaves the part in the screen plane, which holds
    // only while towardEye has unit length.
    for (int c = 0; c < 3; ++c) inPlane[c] = moment[c] - about * scene.towardEye[c];
    if (norm3(inPlane) > 1.0e-3 * m) {
      const PicturePoint d = unit(screenDirection(scene, n, inPlane));
      if (length(d) > 0.5) {
        const PicturePoint tip = p + d * (r + 12.0);
        drawArrow(pen, p + d * 4.0, tip);
        // The same arrow again, ending 5 pixels short of the tip, supplies the second head.
        drawArrow(pen, p + d * 4.0, tip - d * 5.0);
      }
    }
  }
}

}  // namespace

void drawArrow(PlotPen& pen, PicturePoint tail, PicturePoint tip) {
  pen.line(tail, tip);
  const PicturePoint d = unit(tip - tail), s = perp(d);
  if (length(d) < 0.5) return;
  pen.line(tip, tip - d * 6.0 + s * 3.0);
  pen.line(tip, tip - d * 6.0 - s * 3.0);
}

// Entries with an undefined or out-of-range node are skipped, so the draw functions can index the
// scene by the nodes kept here. The reaction tables are left empty, and drawReactions draws
// nothing until they are filled.
PlotSymbols gatherPlotSymbols(Session& s) {
  PlotSymbols sym;
  FeState& fe = s.fe;
  FeModel m(s);
  const int nodes = analysis::nodeCountOf(fe);
  // DOF bits by space number 1 to 4: 0x48 holds DOFs 1 and 4, 0x62 holds 1, 2 and 6, 0x7E all six,
  // 0x1C holds 3, 4 and 5. Index 0 is never reached because of the clamp.
  static constexpr uint8_t kSpaceMask[5] = {0, 0x48, 0x62, 0x7E, 0x1C};
  sym.spaceMask = kSpaceMask[std::clamp<int>(fe.ndspace(), 1, 4)];
  auto validNode = [&](int n) { return n >= 1 && n <= nodes && m.nodeDefCount(n) != 0; };
  const int bcs = std::clamp<int>(fe.bcCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= bcs; ++k) {
    PlotSymbols::Support sup;
    sup.node = m.bcNode(k);
    if (!validNode(sup.node)) continue;
    bool any = false;
    for (int d = 1; d <= 6; ++d) {
      // A prescribed DOF outside the space does not count, or a plane model's support could look
      // different for a DOF that plays no part. An entry left with no DOF is dropped below.
      sup.given[d] = m.bcGiven(d, k) != 0 && (sym.spaceMask & dofBit(d));
      sup.value[d] = m.bcValue(d, k);
      any = any || sup.given[d];
    }
    if (any) sym.supports.push_back(sup);
  }
  const int springs = std::clamp<int>(fe.springCount(), 0, blk::kMaxSprings);
  for (int k = 1; k <= springs; ++k) {
    PlotSymbols::Spring sp;
    sp.node = m.springNode(1, k);
    sp.other = m.springNode(2, k);
    if (!validNode(sp.node)) continue;
    // A second node that cannot be used makes the spring one to the ground, whereas a bad first
    // node drops the spring.
    if (!validNode(sp.other)) sp.other = 0;
    for (int d = 1; d <= 6; ++d) sp.k[d] = (sym.spaceMask & dofBit(d)) ? static_cast<float>(m.springValue(d, k)) : 0.0f;
    sym.springs.push_back(sp);
  }
  const int loads = std::clamp<int>(fe.loadCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= loads; ++k) {
    PlotSymbols::Load l;
    l.node = m.loadNode(k);
    if (!validNode(l.node)) continue;
    for (int c = 0; c < 3; ++c) {
      l.force[c] = (sym.spaceMask & dofBit(c + 1)) ? static_cast<double>(m.loadValue(c + 1, k)) : 0.0;
      l.moment[c] = (sym.spaceMask & dofBit(c + 4)) ? static_cast<double>(m.loadValue(c + 4, k)) : 0.0;
      // One infinite or NaN component would spoil the norm and with it the scale of all the
      // arrows, so it becomes zero.
      if (!std::isfinite(l.force[c])) l.force[c] = 0.0;
      if (!std::isfinite(l.moment[c])) l.moment[c] = 0.0;
    }
    sym.loads.push_back(l);
  }
  const int elems = analysis::elemCountOf(fe);
  const int endLoads = std::clamp<int>(fe.elemLoadCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= endLoads; ++k) {
    const int e = m.elemLoadElem(k);
    if (e < 1 || e > elems) continue;
    // Only the element's axes, em.r, are wanted here; an element whose matrices cannot be formed
    // has no axes to turn its loads with.
    const ElementMatrices em = elementMatrices(s, e, kind::kStiffness);
    if (em.result != 0 || em.unacceptableType) continue;
    const int type = std::clamp<int>(m.elemType(e), 0, 8);
    std::vector<int> ends;
    for (int p = 1; p <= ElementTables::nodesPerType[type] && p <= 3; ++p) ends.push_back(m.elemNode(p, e));
    for (size_t p = 0; p < ends.size(); ++p) {
      PlotSymbols::EndLoad l;
      l.node = ends[p];
      // Each end looks to the next node, and the last one back to the one before. For three nodes
      // a, b, c the pairs are a to b, b to c and c to b; an end without a partner gets 0.
      l.towards = p + 1 < ends.size() ? ends[p + 1] : (p > 0 ? ends[p - 1] : 0);
      if (!validNode(l.node)) continue;
      bool any = false;
      for (int j = 1; j <= 3; ++j) {
        // Element axes to global, and the load the member puts on its end
        // is the stored fixed-end force turned round.
        const double fl = m.elemLoadValue(static_cast<int>(6 * p) + j, k);
        // Six values are stored per end, forces before moments: the second end (p = 1) has forces
        // at 7 to 9 and moments at 10 to 12.
        const double ml = m.elemLoadValue(static_cast<int>(6 * p) + 3 + j, k);
        if (!std::isfinite(fl) || !std::isfinite(ml)) continue;
        for (int c = 1; c <= 3; ++c) {
          // Rows of em.r are the element axes in global components, so summing over j applies the
          // transpose. A stored force of 10 along local axis 1, with that axis along global y,
          // becomes -10 in y.
          l.force[c - 1] -= fl * em.r(j, c);
          l.moment[c - 1] -= ml * em.r(j, c);
        }
        any = any || fl != 0.0 || ml != 0.0;
      }
      if (any) sym.endLoads.push_back(l);
    }
  }
  return sym;
}

void drawSupports(PlotPen& pen, const PlotScene& scene, const PlotSymbols& sym) {
  pen.layer(PictureLayer::Supports);
  pen.colour(plotColour::kSupport);
  pen.pattern(0xFFFF);
  // The number of translations and rotations the space has decides what counts as fully held. With
  // mask 0x62 there are two and one: DOFs 1, 2 and 6 give a wall, 1 and 2 a pin, 2 alone a roller.
  int activeT = 0, activeR = 0;
  for (int d = 1; d <= 3; ++d) activeT += (sym.spaceMask & dofBit(d)) != 0;
  for (int d = 4; d <= 6; ++d) activeR += (sym.spaceMask & dofBit(d)) != 0;
  for (const auto& sup : sym.supports) {
    const int n = sup.node;
    const PicturePoint p = at(scene, n);
    const PicturePoint o = outward(scene, n);
    int t = 0, r = 0;
    for (int d = 1; d <= 3; ++d) t += sup.given[d];
    for (int d = 4; d <= 6; ++d) r += sup.given[d];
    if (activeT > 0 && t == activeT) {
      if (activeR > 0 && r == activeR) {
        ground(pen, p + o * 2.0, o);  // fixed: the wall
      } else {
        const PicturePoint down = below(scene, n);
        const PicturePoint b = triangle(pen, p, down);  // pinned
        ground(pen, b + down * 1.0, down);
        // All translations are held but only some of the rotations, which takes a space with more
        // than one: the pin gets the clamp square as well.
        if (r > 0) pen.polyline({p + PicturePoint{-4, -4}, p + PicturePoint{4, -4}, p + PicturePoint{4, 4},
                                 p + PicturePoint{-4, 4}, p + PicturePoint{-4, -4}});
      }
    } else {
      // Rollers: each prescribed translation resists along its own axis.
      for (int d = 1; d <= 3; ++d) {
        if (!sup.given[d]) continue;
        std::array<double, 3> axis{};
        axis[d - 1] = 1.0;
        PicturePoint a = unit(screenDirection(scene, n, axis));
        // An axis pointing straight at the eye has no direction on the screen, so its roller is
        // not drawn.
        if (length(a) < 0.5) continue;
        // Across the screen: on the side away from the members; up and
        // down: below the node.
        if (std::fabs(a.y) > 0.5 ? a.y < 0 : a.x * o.x + a.y * o.y < 0) a = a * -1.0;
        // The wheels have radius 2 and sit 2.5 pixels beyond the base, so the ground line at 5
        // pixels clears them.
        const PicturePoint b = triangle(pen, p, a), s = perp(a);
        circle(pen, b + a * 2.5 + s * (kSize * 0.5), 2.0);
        circle(pen, b + a * 2.5 - s * (kSize * 0.5), 2.0);
        ground(pen, b + a * 5.0, a);
      }
      // A prescribed rotation (alone, or beside rollers): a clamp square.
      if (r > 0)
        pen.polyline({p + PicturePoint{-4, -4}, p + PicturePoint{4, -4}, p + PicturePoint{4, 4},
                      p + PicturePoint{-4, 4}, p + PicturePoint{-4, -4}});
    }
    // Prescribed values other than zero: an arrow of the movement, marked.
    for (int d = 1; d <= 6; ++d) {
      if (!sup.given[d] || sup.value[d] == 0.0f || !std::isfinite(sup.value[d])) continue;
      if (d <= 3) {
        std::array<double, 3> axis{};
        axis[d - 1] = sup.value[d] > 0 ? 1.0 : -1.0;
        const PicturePoint a = unit(screenDirection(scene, n, axis));
        if (length(a) < 0.5) continue;
        // The arrow starts 10 pixels to the side of the node so that it does not run over the
        // support symbol.
        const PicturePoint from = p + perp(a) * 10.0;
        drawArrow(pen, from, from + a * 16.0);
        pen.text(from.x + a.x * 16.0 + 2, from.y + a.y * 16.0 - 8, "\xEB");  // delta
      } else {
        pen.text(p.x + 6, p.y + 2, "\xE9");  // theta: a prescribed rotation
      }
    }
  }
  for (const auto& sp : sym.springs) {
    const PicturePoint p = at(scene, sp.node);
    for (int d = 1; d <= 3; ++d) {
      if (sp.k[d] == 0.0f) continue;
      // Between two nodes the zigzag follows the line joining them, whichever translation has the
      // stiffness; only a spring to the ground shows its axis.
      if (sp.other != 0) {
        zigzag(pen, p, at(scene, sp.other));
        continue;
      }
      std::array<double, 3> axis{};
      axis[d - 1] = 1.0;
      PicturePoint a = unit(screenDirection(scene, sp.node, axis));
      if (length(a) < 0.5) continue;
      const PicturePoint o = outward(scene, sp.node);
      // Stiffness has no sense along its axis, so the side facing away from the members is free to
      // be chosen.
      if (a.x * o.x + a.y * o.y < 0) a = a * -1.0;
      zigzag(pen, p, p + a * 24.0);
      ground(pen, p + a * 24.0, a);
    }
    bool rotational = false;
    for (int d = 4; d <= 6; ++d) rotational = rotational || sp.k[d] != 0.0f;
    if (rotational) {
      // A coil about the node.
      std::vector<PicturePoint> pts;
      for (int k = 0; k <= 24; ++k) {
        // One and a half turns, with the radius growing from 3 to 8 pixels.
        const double t = 3.0 * kPi * k / 24, rr = 3.0 + 5.0 * k / 24;
        pts.push_back({p.x + rr * std::cos(t), p.y - rr * std::sin(t)});
      }
      pen.polyline(pts);
    }
  }
}

void drawLoads(PlotPen& pen, const PlotScene& scene, const PlotSymbols& sym) {
  pen.layer(PictureLayer::Loads);
  pen.colour(plotColour::kLoad);
  pen.pattern(0xFFFF);
  // Nodal loads and end loads share one pair of maxima, found before anything is drawn, so arrow
  // lengths can be compared between the two kinds.
  double fmax = 0.0, mmax = 0.0;
  for (const auto& l : sym.loads) {
    fmax = std::max(fmax, norm3(l.force));
    mmax = std::max(mmax, norm3(l.moment));
  }
  for (const auto& l : sym.endLoads) {
    fmax = std::max(fmax, norm3(l.force));
    mmax = std::max(mmax, norm3(l.moment));
  }
  for (const auto& l : sym.loads) drawActions(pen, scene, l.node, at(scene, l.node), l.force, l.moment, fmax, mmax);
  for (const auto& l : sym.endLoads) {
    // Moving the action a fifth of the way along the member shows which member carries it and
    // keeps it apart from a nodal load on the same node. The direction is still measured at the
    // node.
    PicturePoint p = at(scene, l.node);
    if (l.towards >= 1 && l.towards <= scene.nodes && scene.defined[l.towards])
      p = p + (at(scene, l.towards) - p) * 0.2;
    drawActions(pen, scene, l.node, p, l.force, l.moment, fmax, mmax);
  }
}

void drawReactions(PlotPen& pen, const PlotScene& scene, const PlotSymbols& sym) {
  pen.layer(PictureLayer::Reactions);
  pen.colour(plotColour::kReaction);
  pen.pattern(0xFFFF);
  // Reactions are scaled by their largest single component, since each component gets an arrow or
  // arc of its own; drawLoads scales by the norm of the whole vector.
  double fmax = 0.0, mmax = 0.0;
  for (size_t n = 1; n < sym.reactions.size(); ++n)
    for (int d = 1; d <= 6; ++d)
      if (sym.hasReaction[n][d]) (d <= 3 ? fmax : mmax) = std::max(d <= 3 ? fmax : mmax, std::fabs(double(sym.reactions[n][d])));
  for (size_t n = 1; n < sym.reactions.size() && static_cast<int>(n) <= scene.nodes; ++n) {
    if (!scene.defined[n]) continue;
    const PicturePoint p = at(scene, static_cast<int>(n));
    for (int d = 1; d <= 6; ++d) {
      if (!sym.hasReaction[n][d]) continue;
      const double v = sym.reactions[n][d];
      // Only non-zero values go on, so the maximum used as divisor below is at least as large as
      // the value and cannot be zero.
      if (!std::isfinite(v) || v == 0.0) continue;
      if (d <= 3) {
        std::array<double, 3> axis{};
        axis[d - 1] = v > 0 ? 1.0 : -1.0;
        const PicturePoint a = unit(screenDirection(scene, static_cast<int>(n), axis));
        if (length(a) < 0.5) continue;
        const double len = 16.0 + 30.0 * std::fabs(v) / fmax;
        // From outside the support towards the node, beside it.
        const PicturePoint tip = p - a * 3.0, tail = tip - a * len;
        drawArrow(pen, tail, tip);
        const std::string text = shortValue(v);
        // The label goes beyond the arrow's tail. A reaction pointing up has its tail below the
        // node, so the text is centred under it; one pointing right has its text shifted left by
        // the full width.
        textInside(pen, scene, tail.x - (a.x < -0.5 ? 0.0 : a.x > 0.5 ? 8.0 * text.size() : 4.0 * text.size()),
                   tail.y - (a.y > 0.5 ? 16.0 : a.y < -0.5 ? 0.0 : 8.0), text);
      } else {
        const std::array<double, 3> axis{d == 4 ? 1.0 : 0.0, d == 5 ? 1.0 : 0.0, d == 6 ? 1.0 : 0.0};
        const double about = dot3(axis, scene.towardEye) * v;
        // A moment about an axis lying in the screen has no turning sense to show there, so it
        // gets neither arc nor value.
        if (std::fabs(about) < 1.0e-3 * std::fabs(v)) continue;
        const double r = 9.0 + 4.0 * std::fabs(v) / mmax;
        momentArc(pen, p, r, about);
        const std::string text = shortValue(v);
        textInside(pen, scene, p.x + r + 2, p.y - r - 12, text);
      }
    }
  }
}

}  // namespace velor
