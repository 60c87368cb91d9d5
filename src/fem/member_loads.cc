#include "fem/member_loads.h"

#include <algorithm>
#include <cmath>

namespace velor::mload {

namespace {

// A point given at the member's end may differ from the computed length by
// the rounding of the coordinates.
constexpr double kLengthSlack = 1e-6;

double pointAt(const Load& load, double L) { return std::clamp(load.v[0], 0.0, L); }

// Fixed-end forces of a beam bent in one plane by a transverse load:
// (F1, M1, F2, M2), the moments about the axis for which the rotation is
// +slope (rz in the x-y plane).
struct Bending {
  double f1 = 0.0, m1 = 0.0, f2 = 0.0, m2 = 0.0;
};

Bending bendingLinear(double w1, double w2, double L) {
  return {-L * (7.0 * w1 + 3.0 * w2) / 20.0, -L * L * (3.0 * w1 + 2.0 * w2) / 60.0,
          -L * (3.0 * w1 + 7.0 * w2) / 20.0, L * L * (2.0 * w1 + 3.0 * w2) / 60.0};
}

Bending bendingPoint(double P, double a, double L) {
  const double b = L - a, L2 = L * L, L3 = L2 * L;
  return {-P * b * b * (3.0 * a + b) / L3, -P * a * b * b / L2, -P * a * a * (a + 3.0 * b) / L3, P * a * a * b / L2};
}

// Fixed-end forces of a bar along its axis: (F1, F2).
std::array<double, 2> axialLinear(double w1, double w2, double L) {
  return {-L * (2.0 * w1 + w2) / 6.0, -L * (w1 + 2.0 * w2) / 6.0};
}

std::array<double, 2> axialPoint(double P, double a, double L) { return {-P * (L - a) / L, -P * a / L}; }

// The load's intensities at the two ends per direction 1..3 (uniform and
// linear), or the point's components.
void endIntensities(const Load& load, std::array<double, 4>& w1, std::array<double, 4>& w2) {
  w1 = {};
  w2 = {};
  for (int d = 1; d <= 3; ++d) {
    if (load.kind == Kind::kUniform) {
      w1[d] = w2[d] = load.v[d - 1];
    } else if (load.kind == Kind::kLinear) {
      w1[d] = load.v[d - 1];
      w2[d] = load.v[d + 2];
    }
  }
}

// The polynomial c0 + c1 x + c2 x^2 + c3 x^3.
struct Cubic {
  std::array<double, 4> c{};
  double operator()(double x) const { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }
};

// The six components as polynomials in x for x past every point load in
// `passed` and before the next.
std::array<Cubic, 7> pieces(const Six& f1, const Span& span, const std::vector<const Span::Point*>& passed) {
  std::array<double, 4> sumP{}, sumPa{};
  for (const Span::Point* p : passed)
    for (int d = 1; d <= 3; ++d) {
      sumP[d] += p->p[d];
      sumPa[d] += p->p[d] * p->at;
    }
  const auto& a = span.a;
  const auto& b = span.b;
  std::array<Cubic, 7> out{};
  for (int d = 1; d <= 3; ++d) out[d].c = {-f1[d] - sumP[d], -a[d], -b[d] / 2.0, 0.0};
  out[4].c = {-f1[4], 0.0, 0.0, 0.0};
  out[5].c = {-f1[5] + sumPa[3], -f1[3] - sumP[3], -a[3] / 2.0, -b[3] / 6.0};
  out[6].c = {-f1[6] - sumPa[2], f1[2] + sumP[2], a[2] / 2.0, b[2] / 6.0};
  return out;
}

// Roots of c1 + 2 c2 x + 3 c3 x^2 (the turning points of the cubic).
std::vector<double> turningPoints(const Cubic& q) {
  const double A = 3.0 * q.c[3], B = 2.0 * q.c[2], C = q.c[1];
  std::vector<double> roots;
  if (A == 0.0) {
    if (B != 0.0) roots.push_back(-C / B);
    return roots;
  }
  const double disc = B * B - 4.0 * A * C;
  if (disc < 0.0) return roots;
  // The stable form: no cancellation between B and the root.
  const double s = std::sqrt(disc);
  const double t = -0.5 * (B + (B >= 0.0 ? s : -s));
  if (t != 0.0) {
    roots.push_back(t / A);
    roots.push_back(C / t);
  } else {
    roots.push_back(0.0);
  }
  return roots;
}

}  // namespace

std::string refusal(const Load& load, double L) {
  if (!(L > 0.0)) return "the member has no length";
  for (double v : load.v)
    if (!std::isfinite(v)) return "a value is not a number";
  if (load.kind == Kind::kPoint && (load.v[0] < 0.0 || load.v[0] > L * (1.0 + kLengthSlack)))
    return "the point lies past the member's length";
  if (load.kind == Kind::kThermal) {
    if (load.v[2] != 0.0 && !(std::fabs(load.v[3]) > 0.0)) return "a gradient across y needs a depth hy above zero";
    if (load.v[4] != 0.0 && !(std::fabs(load.v[5]) > 0.0)) return "a gradient across z needs a depth hz above zero";
  }
  return "";
}

bool hasDroppedPart(const Load& load, Family family) {
  if (family == Family::kBeam) return false;
  switch (load.kind) {
    case Kind::kUniform:
      return load.v[1] != 0.0 || load.v[2] != 0.0;
    case Kind::kLinear:
      return load.v[1] != 0.0 || load.v[2] != 0.0 || load.v[4] != 0.0 || load.v[5] != 0.0;
    case Kind::kPoint:
      return load.v[2] != 0.0 || load.v[3] != 0.0;
    case Kind::kThermal:
      return load.v[2] != 0.0 || load.v[4] != 0.0;
  }
  return false;
}

EndPair fixedEndForces(const Load& load, Family family, double L, const Section& sec) {
  EndPair out;
  if (!refusal(load, L).empty()) return out;
  Six& e1 = out.end1;
  Six& e2 = out.end2;
  if (load.kind == Kind::kThermal) {
    const double alpha = load.v[0];
    // Held ends keep the heated member at its length: it pushes on them.
    const double n = sec.EA * alpha * load.v[1];
    e1[1] = n;
    e2[1] = -n;
    if (family == Family::kBeam) {
      // Held ends keep it straight against the curvature the gradient gives.
      if (load.v[2] != 0.0) {
        const double mz = sec.EIz * alpha * load.v[2] / load.v[3];
        e1[6] = -mz;
        e2[6] = mz;
      }
      if (load.v[4] != 0.0) {
        const double my = sec.EIy * alpha * load.v[4] / load.v[5];
        e1[5] = my;
        e2[5] = -my;
      }
    }
    return out;
  }

  std::array<double, 4> w1{}, w2{};
  endIntensities(load, w1, w2);
  const bool point = load.kind == Kind::kPoint;
  const double a = point ? pointAt(load, L) : 0.0;
  auto along = [&](int d) -> double { return point ? load.v[d] : 0.0; };  // point component d

  // Along the axis.
  if (family == Family::kAxial) {
    // The axial element interpolates its axial motion by the beam's cubic
    // (dx, rx per node): its fixed-end forces have the bending form.
    const Bending x = point ? bendingPoint(along(1), a, L) : bendingLinear(w1[1], w2[1], L);
    e1[1] = x.f1;
    e1[4] = x.m1;
    e2[1] = x.f2;
    e2[4] = x.m2;
    return out;
  }
  const auto x = point ? axialPoint(along(1), a, L) : axialLinear(w1[1], w2[1], L);
  e1[1] = x[0];
  e2[1] = x[1];
  if (family == Family::kBar) return out;

  // Across y, bending about z (rz = +slope).
  const Bending y = point ? bendingPoint(along(2), a, L) : bendingLinear(w1[2], w2[2], L);
  e1[2] = y.f1;
  e1[6] = y.m1;
  e2[2] = y.f2;
  e2[6] = y.m2;
  // Across z, bending about y (ry = -slope): the moments change sign.
  const Bending z = point ? bendingPoint(along(3), a, L) : bendingLinear(w1[3], w2[3], L);
  e1[3] = z.f1;
  e1[5] = -z.m1;
  e2[3] = z.f2;
  e2[5] = -z.m2;
  return out;
}

void Span::add(const Load& load, Family family) {
  if (load.kind == Kind::kThermal) return;
  const int dirs = family == Family::kBeam ? 3 : 1;
  if (load.kind == Kind::kPoint) {
    Point p;
    p.at = pointAt(load, length);
    for (int d = 1; d <= dirs; ++d) p.p[d] = load.v[d];
    points.push_back(p);
    return;
  }
  std::array<double, 4> w1{}, w2{};
  endIntensities(load, w1, w2);
  for (int d = 1; d <= dirs; ++d) {
    a[d] += w1[d];
    if (length > 0.0) b[d] += (w2[d] - w1[d]) / length;
  }
}

Six internalForces(const Six& f1, const Span& span, double x, Side side) {
  std::vector<const Span::Point*> passed;
  for (const Span::Point& p : span.points)
    if (p.at < x || (side == Side::kAfter && p.at == x)) passed.push_back(&p);
  const auto poly = pieces(f1, span, passed);
  Six out{};
  for (int c = 1; c <= 6; ++c) out[c] = poly[c](x);
  return out;
}

Six stationForces(const Six& f1, const Span& span, double x) {
  return internalForces(f1, span, x, x >= span.length ? Side::kAfter : Side::kBefore);
}

std::array<Extreme, 7> extremes(const Six& f1, const Span& span) {
  const double L = span.length;
  std::array<Extreme, 7> out{};
  std::array<bool, 7> seen{};
  auto consider = [&](int c, double x, double v) {
    Extreme& e = out[c];
    if (!seen[c]) {
      e = {v, x, v, x};
      seen[c] = true;
      return;
    }
    if (v > e.max) e.max = v, e.atMax = x;
    if (v < e.min) e.min = v, e.atMin = x;
  };
  // The ends as the stations show them.
  const Six start = stationForces(f1, span, 0.0);
  for (int c = 1; c <= 6; ++c) consider(c, 0.0, start[c]);

  // The pieces between point loads.
  std::vector<double> cuts{0.0, L};
  for (const Span::Point& p : span.points) cuts.push_back(std::clamp(p.at, 0.0, L));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double lo = cuts[k], hi = cuts[k + 1];
    std::vector<const Span::Point*> passed;
    for (const Span::Point& p : span.points)
      if (p.at <= lo) passed.push_back(&p);
    const auto poly = pieces(f1, span, passed);
    for (int c = 1; c <= 6; ++c) {
      consider(c, lo, poly[c](lo));
      consider(c, hi, poly[c](hi));
      for (double r : turningPoints(poly[c]))
        if (r > lo && r < hi) consider(c, r, poly[c](r));
    }
  }
  const Six end = stationForces(f1, span, L);
  for (int c = 1; c <= 6; ++c) consider(c, L, end[c]);
  return out;
}

}  // namespace velor::mload
