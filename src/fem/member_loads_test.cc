#include "fem/member_loads.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velor::mload {
namespace {

constexpr double kTol = 1e-9;

Load uniform(double wx, double wy, double wz) { return {Kind::kUniform, {wx, wy, wz, 0, 0, 0}}; }
Load linear(double x1, double y1, double z1, double x2, double y2, double z2) {
  return {Kind::kLinear, {x1, y1, z1, x2, y2, z2}};
}
Load point(double a, double px, double py, double pz) { return {Kind::kPoint, {a, px, py, pz, 0, 0}}; }
Load thermal(double alpha, double dT, double dTy, double hy, double dTz, double hz) {
  return {Kind::kThermal, {alpha, dT, dTy, hy, dTz, hz}};
}

const Section kSec{2000.0, 300.0, 500.0};

// Textbook fixed-end forces: the supports' forces on the member, so a
// downward (negative) load gives upward end forces and the hogging moments
// +wL^2/12 at the first node, -wL^2/12 at the second (rz = +slope).
TEST(FixedEndForces, ClosedFormsOfTheBeam) {
  const double L = 4.0, w = 10.0, P = 12.0, a = 1.0, b = L - a;
  struct Case {
    const char* what;
    Load load;
    Six e1, e2;
  } cases[] = {
      {"uniform across y", uniform(0, -w, 0), {0, 0, w * L / 2, 0, 0, 0, w * L * L / 12},
       {0, 0, w * L / 2, 0, 0, 0, -w * L * L / 12}},
      {"uniform along x", uniform(w, 0, 0), {0, -w * L / 2, 0, 0, 0, 0, 0}, {0, -w * L / 2, 0, 0, 0, 0, 0}},
      // Across z the rotation is minus the slope: the moments turn sign.
      {"uniform across z", uniform(0, 0, -w), {0, 0, 0, w * L / 2, 0, -w * L * L / 12, 0},
       {0, 0, 0, w * L / 2, 0, w * L * L / 12, 0}},
      {"point across y", point(a, 0, -P, 0),
       {0, 0, P * b * b * (3 * a + b) / (L * L * L), 0, 0, 0, P * a * b * b / (L * L)},
       {0, 0, P * a * a * (a + 3 * b) / (L * L * L), 0, 0, 0, -P * a * a * b / (L * L)}},
      {"point along x", point(a, P, 0, 0), {0, -P * b / L, 0, 0, 0, 0, 0}, {0, -P * a / L, 0, 0, 0, 0, 0}},
      // Triangular, zero at the first node: wL^2/30 there, wL^2/20 at the
      // second; the end forces 3wL/20 and 7wL/20.
      {"triangle rising", linear(0, 0, 0, 0, -w, 0), {0, 0, 3 * w * L / 20, 0, 0, 0, w * L * L / 30},
       {0, 0, 7 * w * L / 20, 0, 0, 0, -w * L * L / 20}},
      {"triangle along x", linear(w, 0, 0, 0, 0, 0), {0, -w * L / 3, 0, 0, 0, 0, 0}, {0, -w * L / 6, 0, 0, 0, 0, 0}},
      // Held ends: the heated member pushes them apart; the gradient's
      // curvature is held back by EI alpha dT / h.
      {"heated", thermal(1e-5, 50.0, 0, 0, 0, 0), {0, 2000.0 * 1e-5 * 50.0, 0, 0, 0, 0, 0},
       {0, -2000.0 * 1e-5 * 50.0, 0, 0, 0, 0, 0}},
      {"gradient across y", thermal(1e-5, 0, 20.0, 0.5, 0, 0), {0, 0, 0, 0, 0, 0, -500.0 * 1e-5 * 20.0 / 0.5},
       {0, 0, 0, 0, 0, 0, 500.0 * 1e-5 * 20.0 / 0.5}},
      {"gradient across z", thermal(1e-5, 0, 0, 0, 20.0, 0.25), {0, 0, 0, 0, 0, 300.0 * 1e-5 * 20.0 / 0.25, 0},
       {0, 0, 0, 0, 0, -300.0 * 1e-5 * 20.0 / 0.25, 0}},
  };
  for (const Case& c : cases) {
    const EndPair f = fixedEndForces(c.load, Family::kBeam, L, kSec);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_NEAR(f.end1[i], c.e1[i], kTol) << c.what << " end 1 component " << i;
      EXPECT_NEAR(f.end2[i], c.e2[i], kTol) << c.what << " end 2 component " << i;
    }
  }
}

// The bar keeps only the axial part; the axial element (dx, rx) takes its
// axial load with the cubic's form.
TEST(FixedEndForces, BarAndAxialElement) {
  const double L = 3.0, w = 6.0;
  const Load mixed = uniform(w, -4.0, 2.0);
  const EndPair bar = fixedEndForces(mixed, Family::kBar, L, kSec);
  EXPECT_NEAR(bar.end1[1], -w * L / 2, kTol);
  EXPECT_NEAR(bar.end2[1], -w * L / 2, kTol);
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(bar.end1[i], 0.0) << i;
  EXPECT_TRUE(hasDroppedPart(mixed, Family::kBar));
  EXPECT_FALSE(hasDroppedPart(uniform(w, 0, 0), Family::kBar));
  EXPECT_FALSE(hasDroppedPart(mixed, Family::kBeam));
  EXPECT_TRUE(hasDroppedPart(thermal(1e-5, 10, 5, 0.2, 0, 0), Family::kBar));

  const EndPair ax = fixedEndForces(uniform(w, 0, 0), Family::kAxial, L, kSec);
  EXPECT_NEAR(ax.end1[1], -w * L / 2, kTol);
  EXPECT_NEAR(ax.end1[4], -w * L * L / 12, kTol);
  EXPECT_NEAR(ax.end2[1], -w * L / 2, kTol);
  EXPECT_NEAR(ax.end2[4], w * L * L / 12, kTol);
  const EndPair heated = fixedEndForces(thermal(2e-5, 30, 0, 0, 0, 0), Family::kAxial, L, kSec);
  EXPECT_NEAR(heated.end1[1], 2000.0 * 2e-5 * 30, kTol);
  EXPECT_NEAR(heated.end2[1], -2000.0 * 2e-5 * 30, kTol);
  EXPECT_EQ(heated.end1[4], 0.0);
}

// The supports' forces balance the load: forces, and moments about the
// first node (the moment of a force Fz at x about y is -x Fz).
TEST(FixedEndForces, BalanceEveryLoad) {
  const double L = 5.0;
  const Load loads[] = {uniform(1, -2, 3), linear(1, -2, 3, -4, 5, -6), point(2, 3, -4, 5), point(0, 1, 1, 1),
                        point(L, 1, 1, 1)};
  for (const Load& load : loads) {
    const EndPair f = fixedEndForces(load, Family::kBeam, L, kSec);
    std::array<double, 4> force{}, mom{};  // resultant of the load, its moment about node 1 (y, z)
    if (load.kind == Kind::kPoint) {
      for (int d = 1; d <= 3; ++d) force[d] = load.v[d];
      mom[2] = -load.v[0] * load.v[3];
      mom[3] = load.v[0] * load.v[2];
    } else {
      for (int d = 1; d <= 3; ++d) {
        const double w1 = load.v[d - 1];
        const double w2 = load.kind == Kind::kUniform ? load.v[d - 1] : load.v[d + 2];
        force[d] = (w1 + w2) * L / 2;
        const double moment = L * L * (w1 + 2 * w2) / 6;  // integral of s w(s)
        if (d == 2) mom[3] = moment;
        if (d == 3) mom[2] = -moment;
      }
    }
    for (int d = 1; d <= 3; ++d) EXPECT_NEAR(f.end1[d] + f.end2[d] + force[d], 0.0, kTol) << d;
    EXPECT_NEAR(f.end1[6] + f.end2[6] + L * f.end2[2] + mom[3], 0.0, kTol);
    EXPECT_NEAR(f.end1[5] + f.end2[5] - L * f.end2[3] + mom[2], 0.0, kTol);
  }
}

TEST(FixedEndForces, RefusesWhatCannotBeLoaded) {
  EXPECT_EQ(refusal(uniform(0, 1, 0), 2.0), "");
  EXPECT_NE(refusal(uniform(0, 1, 0), 0.0), "");
  EXPECT_NE(refusal(point(2.5, 0, 1, 0), 2.0), "");
  EXPECT_NE(refusal(point(-0.1, 0, 1, 0), 2.0), "");
  EXPECT_EQ(refusal(point(2.0, 0, 1, 0), 2.0), "");
  EXPECT_NE(refusal(thermal(1e-5, 0, 10, 0, 0, 0), 2.0), "");
  EXPECT_NE(refusal(thermal(1e-5, 0, 0, 0, 10, 0), 2.0), "");
  EXPECT_EQ(refusal(thermal(1e-5, 10, 0, 0, 0, 0), 2.0), "");
  EXPECT_NE(refusal(uniform(NAN, 0, 0), 2.0), "");
}

Span spanOf(double L, std::initializer_list<Load> loads) {
  Span s;
  s.length = L;
  for (const Load& l : loads) s.add(l, Family::kBeam);
  return s;
}

// A simply supported span: the end forces are the support reactions, the
// moments come from statics.
TEST(InternalForces, SimplySupportedSpans) {
  const double L = 6.0, w = 4.0;
  {  // uniform: M = w x (L - x) / 2 (sagging positive), V from -wL/2 to +wL/2
    const Span s = spanOf(L, {uniform(0, -w, 0)});
    const Six f1{0, 0, w * L / 2, 0, 0, 0, 0};
    for (double x : {0.0, 1.0, 2.5, 3.0, 6.0}) {
      const Six v = stationForces(f1, s, x);
      EXPECT_NEAR(v[6], w * x * (L - x) / 2, kTol) << x;
      EXPECT_NEAR(v[2], w * x - w * L / 2, kTol) << x;
    }
    const auto e = extremes(f1, s);
    EXPECT_NEAR(e[6].max, w * L * L / 8, kTol);
    EXPECT_NEAR(e[6].atMax, L / 2, kTol);
    EXPECT_NEAR(e[6].min, 0.0, kTol);
    EXPECT_NEAR(e[2].min, -w * L / 2, kTol);
    EXPECT_NEAR(e[2].atMin, 0.0, kTol);
    EXPECT_NEAR(e[2].max, w * L / 2, kTol);
    EXPECT_NEAR(e[2].atMax, L, kTol);
  }
  {  // point P at a: M = P a b / L under it, the shear jumps by P there
    const double P = 9.0, a = 2.0, b = L - a;
    const Span s = spanOf(L, {point(a, 0, -P, 0)});
    const Six f1{0, 0, P * b / L, 0, 0, 0, 0};
    const auto e = extremes(f1, s);
    EXPECT_NEAR(e[6].max, P * a * b / L, kTol);
    EXPECT_NEAR(e[6].atMax, a, kTol);
    EXPECT_NEAR(internalForces(f1, s, a, Side::kBefore)[2], -P * b / L, kTol);
    EXPECT_NEAR(internalForces(f1, s, a, Side::kAfter)[2], P * a / L, kTol);
    EXPECT_NEAR(stationForces(f1, s, a)[2], -P * b / L, kTol);  // a station on the load: the value before it
    EXPECT_NEAR(e[2].max, P * a / L, kTol);
    EXPECT_NEAR(e[2].atMax, a, kTol);
  }
  {  // triangle rising to w: reactions wL/6, wL/3; M max wL^2/(9 sqrt 3) at L/sqrt 3
    const Span s = spanOf(L, {linear(0, 0, 0, 0, -w, 0)});
    const Six f1{0, 0, w * L / 6, 0, 0, 0, 0};
    const auto e = extremes(f1, s);
    EXPECT_NEAR(e[6].max, w * L * L / (9 * std::sqrt(3.0)), 1e-9);
    EXPECT_NEAR(e[6].atMax, L / std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(stationForces(f1, s, L)[2], w * L / 3, kTol);  // the second support's reaction
  }
}

// Held at both ends, the member's internal forces run from minus the first
// end's fixed-end forces to the second end's, for every load and plane:
// the fixed-end forces and the statics agree.
TEST(InternalForces, FixedEndForcesCloseTheSpan) {
  const double L = 5.0;
  const Load loads[] = {uniform(1, -2, 3), linear(1, -2, 3, -4, 5, -6), point(2, 3, -4, 5), point(L, 0, 2, 0),
                        thermal(1e-5, 10, 4, 0.4, 6, 0.3)};
  for (const Load& load : loads) {
    const EndPair f = fixedEndForces(load, Family::kBeam, L, kSec);
    Span s = spanOf(L, {load});
    const Six at0 = stationForces(f.end1, s, 0.0), atL = stationForces(f.end1, s, L);
    for (int c = 1; c <= 6; ++c) {
      EXPECT_NEAR(at0[c], -f.end1[c], kTol) << c;
      EXPECT_NEAR(atL[c], f.end2[c], 1e-9) << c;
    }
  }
  // Fixed-fixed under a uniform load: -wL^2/12 at the ends, +wL^2/24 at
  // midspan, which no station of four hits but the extreme finds.
  const double w = 3.0;
  const Load u = uniform(0, -w, 0);
  const EndPair f = fixedEndForces(u, Family::kBeam, L, kSec);
  const auto e = extremes(f.end1, spanOf(L, {u}));
  EXPECT_NEAR(e[6].max, w * L * L / 24, kTol);
  EXPECT_NEAR(e[6].atMax, L / 2, kTol);
  EXPECT_NEAR(e[6].min, -w * L * L / 12, kTol);
}

// Both planes at once: a 3-D member loaded across y and z, with torsion
// from its end forces.
TEST(InternalForces, BothPlanesAndTorsion) {
  const double L = 4.0, wy = 2.0, wz = 3.0;
  const Span s = spanOf(L, {uniform(0, -wy, -wz)});
  // Simply supported in both planes, a torque of 5 carried through.
  const Six f1{0, 0, wy * L / 2, wz * L / 2, 5.0, 0, 0};
  const Six mid = stationForces(f1, s, L / 2);
  EXPECT_NEAR(mid[6], wy * L * L / 8, kTol);   // sagging about z
  EXPECT_NEAR(mid[5], -wz * L * L / 8, kTol);  // about y the same bending reads negative
  EXPECT_NEAR(mid[4], -5.0, kTol);
  const auto e = extremes(f1, s);
  EXPECT_NEAR(e[5].min, -wz * L * L / 8, kTol);
  EXPECT_NEAR(e[5].atMin, L / 2, kTol);
  EXPECT_NEAR(e[4].max, -5.0, kTol);
}

// Several loads on one member add; a cubic's turning point is found
// between the cuts of two point loads.
TEST(InternalForces, LoadsAddAndCubicTurningPoints) {
  const double L = 10.0;
  const Load loads[] = {linear(0, 0, 0, 0, -6, 0), point(3, 0, -5, 0), point(8, 0, -2, 0), uniform(0, -1, 0)};
  Span s;
  s.length = L;
  for (const Load& l : loads) s.add(l, Family::kBeam);
  // Simply supported: reactions from statics.
  const double total = 6 * L / 2 + 5 + 2 + 1 * L;
  const double momentAbout1 = 6 * L / 2 * (2 * L / 3) + 5 * 3 + 2 * 8 + 1 * L * L / 2;
  const double r2 = momentAbout1 / L, r1 = total - r2;
  const Six f1{0, 0, r1, 0, 0, 0, 0};
  EXPECT_NEAR(stationForces(f1, s, L)[2], r2, 1e-9);
  EXPECT_NEAR(stationForces(f1, s, L)[6], 0.0, 1e-9);
  // The exact maximum against a fine scan.
  double best = -1e300, at = 0;
  for (int i = 0; i <= 200000; ++i) {
    const double x = L * i / 200000.0;
    const double v = internalForces(f1, s, x, Side::kAfter)[6];
    if (v > best) best = v, at = x;
  }
  const auto e = extremes(f1, s);
  EXPECT_NEAR(e[6].max, best, 1e-6);
  EXPECT_NEAR(e[6].atMax, at, 1e-3);
  EXPECT_GE(e[6].max, best - 1e-12);
}

}  // namespace
}  // namespace velor::mload
