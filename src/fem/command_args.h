// Reading the arguments of the finite-element commands: integers, reals and
// labels with their token positions, and the option character after "/".
#pragma once

#include <cstdlib>

#include "core/session.h"

namespace velor::fearg {

inline int nInts(const Session& s) { return s.ctl.nInts; }
inline int nReals(const Session& s) { return s.ctl.nReals; }
inline int nNames(const Session& s) { return s.ctl.nNames; }

// Integer / real argument k (1-based), 0 when there is none.
inline int intArg(const Session& s, int k) { return k >= 1 && k <= s.ctl.nInts ? s.ctl.argInts[k] : 0; }
inline float realArg(const Session& s, int k) { return k >= 1 && k <= s.ctl.nReals ? s.ctl.argReals[k] : 0.0f; }
// Token positions (a bit-pattern integer's is stored negated).
inline int intTok(const Session& s, int k) { return std::abs(static_cast<int>(s.ctl.intTok[k])); }
inline int realTok(const Session& s, int k) { return s.ctl.realTok[k]; }
inline int nameTok(const Session& s, int k) { return s.ctl.nameTok[k]; }
inline bool isBitPattern(const Session& s, int k) { return s.ctl.intTok[k] < 0; }

// Character j (0-based) of name argument k, upper-cased.
inline char nameChar(const Session& s, int k, int j) {
  char c = s.ctl.argNames[k][j];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Index of the first real / integer argument standing after token position
// `tok`, 0 when none.
inline int realAfter(const Session& s, int tok) {
  for (int k = 1; k <= s.ctl.nReals; ++k)
    if (realTok(s, k) > tok) return k;
  return 0;
}
inline int intAfter(const Session& s, int tok) {
  for (int k = 1; k <= s.ctl.nInts; ++k)
    if (intTok(s, k) > tok) return k;
  return 0;
}
// Index of the real argument at exactly token position tok, 0 when none.
inline int realAt(const Session& s, int tok) {
  for (int k = 1; k <= s.ctl.nReals; ++k)
    if (realTok(s, k) == tok) return k;
  return 0;
}

}  // namespace velor::fearg
