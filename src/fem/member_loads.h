// Member loads: loads along a member in its own axes (x from the first node
// to the second; y, z the element's local axes), their exact fixed-end
// forces for the bar, the Euler-Bernoulli beam and the axial element, and
// the internal forces they leave along the member with their extremes.
// Pure arithmetic in double precision: no model, no session.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velor::mload {

// The four shapes of `mload`, in the order of its options (none, /l, /p, /t).
enum class Kind : uint8_t { kUniform = 1, kLinear = 2, kPoint = 3, kThermal = 4 };

// One member load as entered, in member axes:
//   uniform  v = wx, wy, wz               (per unit length)
//   linear   v = wx1, wy1, wz1, wx2, wy2, wz2   (at the first and second node)
//   point    v = a, Px, Py, Pz            (a = distance from the first node)
//   thermal  v = alpha, dT, dTy, hy, dTz, hz
// dTy is the temperature on the +y face minus that on the -y face, hy the
// depth between them (dTz, hz likewise across z).
struct Load {
  Kind kind = Kind::kUniform;
  std::array<double, 6> v{};
};

// How an element carries a member load: a bar only along its axis; a beam
// along x and across y and z; the axial element (dx and rx per node) along
// its axis with the cubic shape of its stiffness.
enum class Family : uint8_t { kBar, kBeam, kAxial };

// Stiffness products of the member's section.
struct Section {
  double EA = 0.0, EIy = 0.0, EIz = 0.0;
};

// Force and moment components 1..6 in member axes: Fx, Fy, Fz, Mx, My, Mz
// (index 0 unused).  For the axial element component 4 is the force
// conjugate to its rx.
using Six = std::array<double, 7>;

struct EndPair {
  Six end1{}, end2{};
};

// Why the load cannot go on a member of length L, or "" when it can: a
// point past the member, a length not above zero, a gradient over a zero
// depth.
std::string refusal(const Load& load, double L);

// True when the load has a part the family does not carry (a bar or an
// axial element loaded across its axis, a bar given a gradient).
bool hasDroppedPart(const Load& load, Family family);

// The fixed-end forces of the load: what the supports of the member, held
// at both ends, exert on it (the values `ef`/`em` store, so that setbc's
// equivalent nodal loads are their negative).  Beam bending about z uses
// EIz with rz = +slope; about y EIy with ry = -slope.
EndPair fixedEndForces(const Load& load, Family family, double L, const Section& sec);

// The loads along one member, summed: per direction d = 1..3 the
// distributed load a[d] + b[d]*s, and the point loads.
struct Span {
  double length = 0.0;
  std::array<double, 4> a{}, b{};
  struct Point {
    double at = 0.0;
    std::array<double, 4> p{};
  };
  std::vector<Point> points;

  // Adds what the family carries of the load (a thermal load adds nothing:
  // it acts through the end forces alone).
  void add(const Load& load, Family family);
};

// Which side of a point load at exactly x counts.
enum class Side : uint8_t { kBefore, kAfter };

// Internal forces at x (0..L): components 1..6 = N, Vy, Vz, T, My, Mz, the
// forces and moments the part beyond x exerts on the part before it, in
// member axes.  At the second node they are the member's end forces there;
// at the first node the negative of its end forces there.  f1 = the end
// forces at the first node (K·u + fixed-end forces, element axes).
Six internalForces(const Six& f1, const Span& span, double x, Side side);

// The value at a station: at the first node nothing of a point load there
// yet, at the second node all of them, in between the value just before a
// point load that falls on the station.
Six stationForces(const Six& f1, const Span& span, double x);

struct Extreme {
  double max = 0.0, atMax = 0.0, min = 0.0, atMin = 0.0;
};

// The largest and smallest value of each component along the member and
// where they lie, exact: the pieces between point loads are polynomials of
// degree three at most, whose turning points are found in closed form; at
// a point load both sides count.
std::array<Extreme, 7> extremes(const Six& f1, const Span& span);

}  // namespace velor::mload
