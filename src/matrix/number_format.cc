#include "matrix/number_format.h"

#include <cmath>
#include <string>

#include "core/control.h"
#include "core/format.h"

namespace velor {

namespace {
// 10^e for any integer e, exact for the small exponents the chooser uses;
// repeated multiplication by 0.1 would drift across the decision bounds.
double power10(int e) {
  double p = 1.0;
  for (int k = 0; k < e; ++k) p *= 10.0;
  for (int k = 0; k < -e; ++k) p /= 10.0;
  return p;
}

// True when some value printed as Fw.d fills its whole field, leaving no
// blank between it and the value before it.  The widest texts belong to the
// largest value printed without a sign and the largest printed with one
// (negative zero and negatives that round to zero keep their minus), so
// those two are formatted exactly as the report will print them.
bool someValueFillsItsField(std::span<const float> values, int width, int d) {
  bool haveUnsigned = false, haveSigned = false;
  float widestUnsigned = 0.0f, widestSigned = 0.0f;
  for (float v : values) {
    if (std::signbit(v)) {
      if (!haveSigned || -v > -widestSigned) widestSigned = v;
      haveSigned = true;
    } else {
      if (!haveUnsigned || v > widestUnsigned) widestUnsigned = v;
      haveUnsigned = true;
    }
  }
  const std::string layout = "(F" + std::to_string(width) + "." + std::to_string(d) + ")";
  auto fills = [&](float v) {
    const std::string text = fmt::format(layout, v);
    return !text.empty() && text[0] != ' ';
  };
  return (haveUnsigned && fills(widestUnsigned)) || (haveSigned && fills(widestSigned));
}

// The fixed form takes one decimal fewer exactly when a value would
// otherwise run into its neighbour ("5.000000-0.001000").
int decimalsWithRoom(std::span<const float> values, int width, int d) {
  if (d > 1 && someValueFillsItsField(values, width, d)) return d - 1;
  return d;
}
}  // namespace

NumberFormat chooseNumberFormat(std::span<const float> values, int width) {
  NumberFormat r;
  int d = width - 3;
  double b = 0.0;
  for (float v : values) b = std::max(b, std::fabs(static_cast<double>(v)));
  const double t = 0.1 * b;
  if (!(t > kTiny)) {
    // Everything is (next to) zero; a negative zero still prints its sign.
    r.decimals = decimalsWithRoom(values, width, d);
    return r;
  }

  // A sign costs one column, but only for a value large enough to matter.
  bool sign = false;
  for (float v : values) {
    if (v < 0.0f && std::fabs(static_cast<double>(v)) > t) {
      sign = true;
      d = width - 4;
      break;
    }
  }

  int limitExp = d;
  if (b > power10(limitExp)) {
    r.decimals = d;
    r.verdict = NumberFormat::kExponent;
    return r;
  }

  const int available = sign ? width - 3 : width - 2;
  if (b < 1.0) {
    d = available;
  } else {
    d = 0;
    for (int k = 0; k < available && power10(limitExp) > b; ++k) {
      --limitExp;
      ++d;
    }
  }

  const double significant = power10(-(d - 2));
  const double negligible = 0.001 * significant;
  int n1 = 0, n2 = 0;
  for (float v : values) {
    const double m = std::fabs(static_cast<double>(v));
    if (m > negligible) {
      ++n1;
      if (m > significant) ++n2;
    }
  }

  r.decimals = d;
  if (d < 1)
    r.verdict = NumberFormat::kExponent;
  else if (n1 == 0)
    // Every value would print as zero although the largest is not zero (a
    // matrix of values like 1.0E-9): only the exponent form shows them.
    r.verdict = NumberFormat::kExponent;
  else if (2 * n2 < n1)
    r.verdict = NumberFormat::kExponent;
  else
    r.verdict = NumberFormat::kFixed;
  // A leading zero below 1, a small negative that got no sign room, or a
  // negative zero can fill the whole field: then one decimal fewer keeps a
  // blank before every value.  The exponent form keeps its standard look.
  if (r.fixed()) r.decimals = decimalsWithRoom(values, width, r.decimals);
  return r;
}

}  // namespace velor
