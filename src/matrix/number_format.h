// The column number-format chooser: decides whether a set of values can be
// printed in a fixed-point field of a given width, and with how many decimals.
#pragma once

#include <span>

namespace velor {

// Result of chooseNumberFormat.
struct NumberFormat {
  static constexpr int kFixed = 0, kExponent = 1;
  int decimals = 0;   // decimals of the fixed-point field
  int verdict = kFixed;
  bool fixed() const { return verdict == kFixed; }
};

// Chooses Fw.d for the values when the largest fits with at least one
// decimal and at least half of the values that are not negligible at d
// decimals keep three significant digits; otherwise the exponent form.
NumberFormat chooseNumberFormat(std::span<const float> values, int width);

}  // namespace velor
