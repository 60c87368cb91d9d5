// The model definition commands: nodepoint, material, geopropert, the six
// element commands, pspring, pmass, dbc, rbc, f and m.  Every command checks
// all the numbers it would add before it changes anything, so a refused
// command leaves no half-made entry behind.
#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/format.h"
#include "fem/analysis_support.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/value_tokens.h"
#include "core/warnings.h"
#include "fem/command_args.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"

namespace velor {

using namespace fearg;

namespace {

// The list entry (1..count) that belongs to node n, 0 when it has none: the
// BC, load and mass lists hold at most one entry per node.
template <class NodeOf>
int entryOfNode(int count, NodeOf nodeOf, int n) {
  for (int k = 1; k <= count; ++k)
    if (nodeOf(k) == n) return k;
  // Entry numbers start at 1, so callers take 0 as the signal to append a new entry.
  return 0;
}

// Real argument r as the user typed it, taken from the line that holds it
// (the command line, or the continuation line read last), else the value
// written out in full.
std::string typedReal(const Session& s, int r) {
  const ControlRecord& c = s.ctl;
  const int t = realTok(s, r);
  const float value = realArg(s, r);
  if (t >= 1 && t <= c.nTokens) {
    const bool onCommandLine = c.firstLineTokens >= 0 && t <= c.firstLineTokens;
    const int from = std::clamp<int>(c.tokCol[t], 1, 80);
    std::string text(onCommandLine ? c.cmdLine.cols(from, 80) : c.argLine.cols(from, 82));
    text = text.substr(0, text.find_first_of(" (),|"));
    // Another line may stand at those columns now: only the real's own
    // spelling converts back to its value.
    if (!text.empty() && std::strtof(text.c_str(), nullptr) == value) return text;
  }
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".";
  return text;
}

// Reals claimed by a label of the line being run.
using Claimed = std::bitset<kMaxReals + 1>;

// Once a label is on the line the unlabelled reals are not used: say so
// for each one, instead of storing a zero in silence.
void warnUnclaimedReals(Session& s, const Claimed& claimed) {
  for (int r = 1; r <= nReals(s); ++r)
    if (!claimed[r]) reportWarning(s, typedReal(s, r) + " is not used: with labels every value needs its label");
}

// A number typed without a decimal point where a value belongs reads as an
// integer ("10"), or with an exponent as a name ("2E8"), and would count as
// no value at all: a zero stored, or a node number that nobody meant.  The
// line is refused, each such token named.  `isValue(k)` says whether
// integer argument k stands where a value belongs.
template <class IsValue>
int refuseNumbersWithoutPoint(Session& s, IsValue isValue) {
  std::vector<std::string> tokens;
  for (int k = 1; k <= nNames(s); ++k)
    if (std::string name = nameArgText(s, k); isExponentWithoutPoint(name)) tokens.push_back(name);
  for (int k = 1; k <= nInts(s); ++k)
    if (!isBitPattern(s, k) && isValue(k)) tokens.push_back(integerArgText(s, k));
  if (tokens.empty()) return 0;
  const int queued = s.ctl.nErrors;
  for (const std::string& token : tokens) refuseValueWithoutPoint(s, token);
  s.ctl.nErrors = queued;  // the code once for the line
  return raiseError(s, err::kValueWithoutPoint);
}

// nodepoint, material, geopropert: the number is the only integer.
int refuseValuesAfterNumber(Session& s) {
  return refuseNumbersWithoutPoint(s, [](int k) { return k >= 2; });
}

// dbc, rbc, f, m: node numbers, then values.  An integer after a value, or
// one that cannot be a node number, is a value; so is every integer after
// the first of a load command without any value (which would load nothing).
int refuseValuesAfterNodes(Session& s, bool load) {
  const int firstValue = nReals(s) > 0 ? realTok(s, 1) : 0;
  return refuseNumbersWithoutPoint(s, [&](int k) {
    if (k < 2) return false;
    const int n = intArg(s, k);
    return (firstValue > 0 && intTok(s, k) > firstValue) || n < 1 || n > blk::kMaxUserNumber ||
           (load && firstValue == 0);
  });
}

// Limit on the node list of one element command. cmdElement gathers the list first, into an array
// as long as the integer arguments allow, and compares it with this limit afterwards.
constexpr int kMaxElementNodes = 6;

// Raises the definition count of an entry, which stays at 127 at most.
void countDefinition(blk::Ref<int8_t> count) {
  int v = count;
  // 127 is the largest int8_t. One more would turn the stored count negative, and femprint takes a
  // count of zero or below as used but not defined.
  if (v < 127) count = static_cast<int8_t>(v + 1);
}

// Sets the "given" bits of properties 1..7 whose value is not zero.
void markGiven(blk::Ref<int8_t> given, const float* values, int n) {
  int bits = static_cast<uint8_t>(static_cast<int8_t>(given));
  // values is indexed from 1. Property p owns bit 0x80 >> p, so E (1) gives 0x40, D (3) gives 0x10
  // and both together 0x50. Bits that were set before stay set.
  for (int p = 1; p <= std::min(n, 7); ++p)
    if (std::fabs(values[p]) > 0.0f) bits |= 0x80 >> p;
  given = static_cast<int8_t>(bits);
}

// Checks the node numbers a command would add: the codes find-or-add would
// raise are raised here, nothing is added.  0 when all would succeed.
int checkNodes(Session& s, const int* numbers, int count) {
  int pending = 0, failed = 0;
  int seen[kMaxInts + 1];
  for (int k = 0; k < count; ++k) {
    const int n = numbers[k];
    if (const auto code = checkNodepoint(s, n, pending)) {
      raiseError(s, *code);
      failed = 1;
      continue;
    }
    if (nodeIndexOf(s, n) != 0) continue;
    bool already = false;
    for (int j = 0; j < pending; ++j) already = already || seen[j] == n;
    if (!already) seen[pending++] = n;
  }
  return failed;
}

// Checks every integer argument as a node number (dbc, rbc, f, m), so that
// a refused number late on the line leaves the earlier nodes unchanged.
int checkNodeArguments(Session& s) {
  int numbers[kMaxInts + 1];
  for (int k = 1; k <= nInts(s); ++k) numbers[k - 1] = intArg(s, k);
  return checkNodes(s, numbers, nInts(s));
}

// The element formulas queue codes 5..10 and 12..18 for a zero property and
// still build the matrix: an element command whose queue holds only those
// succeeds, so that its matrices stay and the codes are reported as
// warnings.
bool zeroPropertyCodesOnly(const Session& s) {
  const ControlRecord& c = s.ctl;
  if (c.nErrors <= 0 || c.nErrors > kMaxQueuedErrors) return false;
  for (int k = 1; k <= c.nErrors; ++k)
    if (!err::isZeroPropertyCode(c.errCodes[k])) return false;
  return true;
}

// Finds a node number in the table, or adds it, and hands back its table index; a result of 1
// tells the caller to stop. The index is copied at once because the next lookup writes foundNode
// again.
int findNodeOrStop(Session& s, int number, int& index) {
  if (findNodepoint(s, number)) return 1;
  index = s.fe.foundNode;
  return 0;
}

// DOF of an option character: X, Y, Z give offset + 1..3, a digit 1..6 the
// DOF itself; 0 for anything else.
int optionDof(char c, int offset) {
  // With offset 3, Z gives 3 + 2 + 1 = 6. A digit names the DOF outright and ignores the offset,
  // so dbc/4 and rbc/4 mean the same direction.
  if (c == 'X' || c == 'Y' || c == 'Z') return offset + (c - 'X') + 1;
  if (c >= '1' && c <= '6') return c - '0';
  return 0;
}

}  // namespace

int cmdNodepoint(Session& s) {
  if (requireFeModel(s)) return 1;
  if (refuseValuesAfterNumber(s)) return 1;
  FeModel m(s);
  const int sp = s.fe.ndspace();
  if (nReals(s) == 0) raiseError(s, err::kNodepointNoCoordinates);
  float xyz[4] = {0, realArg(s, 1), 0, 0};
  if (sp == space::k2D) {
    if (nReals(s) < 2) return raiseError(s, err::kNodepointFewCoordinates);
    xyz[2] = realArg(s, 2);
  } else if (sp == space::k3D || sp == space::kGrid) {
    if (nReals(s) < 3) return raiseError(s, err::kNodepointFewCoordinates);
    xyz[2] = realArg(s, 2);
    xyz[3] = realArg(s, 3);
  }
  int n = 0;
  if (findNodeOrStop(s, intArg(s, 1), n)) return 1;
  countDefinition(m.nodeDefCount(n));
  if (nNames(s) == 0) {
    for (int c = 1; c <= 3; ++c) m.nodeXYZ(c, n) = xyz[c];
  } else {
    Claimed claimed;
    for (int k = 1; k <= nNames(s); ++k) {
      const char c = nameChar(s, k, 0);
      if (c != 'X' && c != 'Y' && c != 'Z') continue;
      if (int r = realAt(s, nameTok(s, k) + 1)) {
        m.nodeXYZ(c - 'X' + 1, n) = realArg(s, r);
        claimed[r] = true;
      }
    }
    warnUnclaimedReals(s, claimed);
  }
  // 90 (and a value that did not convert) is reported and the command went
  // on: the code is told at once as a warning, not with the error menu.
  return 0;
}

int cmdMaterial(Session& s) {
  if (requireFeModel(s)) return 1;
  if (refuseValuesAfterNumber(s)) return 1;
  FeModel m(s);
  if (nReals(s) == 0) raiseError(s, err::kMaterialNoValue);
  float value[9] = {};
  Claimed claimed;
  if (nNames(s) == 0) {
    for (int p = 1; p <= 5; ++p) value[p] = realArg(s, p);
  } else {
    float last = 0.0f;
    for (int k = 1; k <= nNames(s); ++k) {
      const char raw = s.ctl.argNames[k][0];
      const char c = nameChar(s, k, 0);
      int p = 0;
      if (c == 'E') p = prop::kE;
      else if (c == 'P' || raw == 'n') p = prop::kPr;
      else if (c == 'D' || c == 'R') p = prop::kD;
      else if (c == 'W') p = prop::kW;
      else if (c == 'G') p = prop::kG;
      if (p == 0) continue;  // "#", "I" only name the number again; others are ignored
      if (int r = realAfter(s, nameTok(s, k))) {
        last = realArg(s, r);
        claimed[r] = true;
      }
      value[p] = last;
    }
  }
  int i = 0;
  if (findMaterial(s, intArg(s, 1))) return 1;
  if (nNames(s) > 0) warnUnclaimedReals(s, claimed);
  i = s.fe.foundMat;
  countDefinition(m.matDefCount(i));
  for (int p = 1; p <= 5; ++p) m.matProp(p, i) = value[p];
  markGiven(m.matGiven(i), value, 5);
  return 0;  // 69 is reported, the material stored: a warning
}

int cmdGeoProperty(Session& s) {
  if (requireFeModel(s)) return 1;
  if (refuseValuesAfterNumber(s)) return 1;
  FeModel m(s);
  if (nReals(s) == 0) raiseError(s, err::kGeoPropertyNoValue);
  float value[9] = {};  // table order: Area, Jx, Iy, Iz, As, Warp
  Claimed claimed;
  if (nNames(s) == 0) {
    // Typed in the order Area Iz Iy Jx As Warp.
    constexpr int kTyped[7] = {0, prop::kArea, prop::kIz, prop::kIy, prop::kJx, prop::kAs, prop::kWarp};
    for (int k = 1; k <= 6; ++k) value[kTyped[k]] = realArg(s, k);
  } else {
    for (int k = 1; k <= nNames(s); ++k) {
      const char c = nameChar(s, k, 0), c2 = nameChar(s, k, 1);
      int p = 0;
      if (c == 'A') {
        if (c2 == ' ' || c2 == 'R') p = prop::kArea;
        else if (c2 == 'S') p = prop::kAs;
      } else if (c == 'I' || c == 'J' || c == 'T') {
        if (c2 == ' ' || c2 == 'X') p = prop::kJx;
        else if (c2 == 'Y') p = prop::kIy;
        else if (c2 == 'Z') p = prop::kIz;
      } else if (c == 'W') {
        p = prop::kWarp;
      }
      if (p == 0) continue;
      if (int r = realAfter(s, nameTok(s, k))) {
        value[p] = realArg(s, r);
        claimed[r] = true;
      }
    }
  }
  if (findGeoProperty(s, intArg(s, 1))) return 1;
  if (nNames(s) > 0) warnUnclaimedReals(s, claimed);
  const int i = s.fe.foundGeo;
  countDefinition(m.geoDefCount(i));
  for (int p = 1; p <= 6; ++p) m.geoProp(p, i) = value[p];
  markGiven(m.geoGiven(i), value, 6);
  return 0;  // 42 is reported, the property stored: a warning
}

int cmdElement(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  const int type = s.ctl.cmdVariant;
  if (type < etype::kBar2 || type > etype::kAxial3) return 0;
  // A type without DOFs in this space could never be assembled: refused
  // at its own line rather than at femassembly.
  if (ElementTables::order[std::clamp<int>(fe.ndspace(), 1, 4)][type] == 0)
    return raiseError(s, type <= etype::kBar3 ? err::kBarInGridSpace : err::kElementNotInSpace);

  int atName = 0;
  for (int k = 1; k <= nNames(s) && atName == 0; ++k)
    if (s.ctl.argNames[k][0] == '@') atName = k;
  const int labels = atName ? atName - 1 : nNames(s);

  int number = intArg(s, 1), mat = intArg(s, 2), geo = intArg(s, 3);
  int firstNode = 4, lastNode = nInts(s);
  for (int k = 1; k <= labels; ++k) {
    const char c = nameChar(s, k, 0);
    const int i = intAfter(s, nameTok(s, k));
    if (i == 0) continue;
    if (c == '#' || c == 'I') {
      number = intArg(s, i);
    } else if (c == 'M') {
      mat = intArg(s, i);
    } else if (c == 'G') {
      geo = intArg(s, i);
    } else if (c == 'N') {
      firstNode = lastNode = i;
      while (lastNode < nInts(s) && intTok(s, lastNode + 1) == intTok(s, lastNode) + 1) ++lastNode;
    }
  }
  int nodes[kMaxInts + 1];
  int nNodes = 0;
  for (int k = firstNode; k <= lastNode; ++k) nodes[nNodes++] = intArg(s, k);
  if (nNodes > kMaxElementNodes) return raiseError(s, err::kTooManyElementNodes);

  // Everything is checked before anything is added.
  if (const auto code = checkElement(s, number)) return raiseError(s, *code);
  if (const auto code = checkMaterial(s, mat)) return raiseError(s, *code);
  if (const auto code = checkGeoProperty(s, geo)) return raiseError(s, *code);
  if (checkNodes(s, nodes, nNodes)) return 1;

  const int elementsBefore = fe.elemCount();
  if (findElement(s, number) || findMaterial(s, mat) || findGeoProperty(s, geo)) return 1;
  const int e = fe.foundElem;
  // What decides the element's DOFs: its type, its nodes and the mask of its
  // middle node.  A new element, or one whose DOFs change, leaves the
  // numbering stale; a new material or property for it does not.
  auto topology = [&] {
    std::array<int, 8> t{m.elemType(e)};
    for (int p = 1; p <= kMaxElementNodes; ++p) t[p] = m.elemNode(p, e);
    if (const int middle = m.elemNode(2, e); middle > 0) t[7] = m.middleNodeMask(middle);
    return t;
  };
  const auto before = topology();
  m.elemType(e) = static_cast<int8_t>(type);
  m.elemMat(e) = static_cast<int8_t>(fe.foundMat);
  m.elemGeo(e) = static_cast<int8_t>(fe.foundGeo);
  for (int p = 1; p <= nNodes; ++p) {
    int n = 0;
    if (findNodeOrStop(s, nodes[p - 1], n)) return 1;
    m.elemNode(p, e) = static_cast<int8_t>(n);
  }
  const int sp = std::clamp<int>(fe.ndspace(), 1, 4);
  const int middle = m.elemNode(2, e);
  if (type == etype::kBar3 && middle > 0) m.middleNodeMask(middle) = 0x40;
  if (type == etype::kBeam3 && middle > 0)
    m.middleNodeMask(middle) = static_cast<int8_t>(ElementTables::dofMask[sp][type]);
  if (e > elementsBefore || topology() != before) fe.numberingStale();

  // Matrices of this element in element axes: stiffness, mass, geometric
  // stiffness, transformation.
  if (atName != 0) {
    Library& lib = s.lib;
    const int order = ElementTables::order[sp][type];
    constexpr uint8_t kBits[5] = {0, attr::kAssembled1, attr::kAssembled2, attr::kAssembled3, attr::kAssembled4};
    for (int k = 1; k <= 4 && atName + k <= nNames(s); ++k) {
      const Name& name = s.ctl.argNames[atName + k];
      if (name.trimmed() == "_") continue;
      lib.argName[1] = MatName(name.trimmed());
      lib.newRows = lib.newCols = order;
      if (createMatrix(s, 3, 1)) return 1;
      const int i = lib.slot[1].mat;
      lib.dir[i].attr |= kBits[k];
      const ElementMatrices em = elementMatrices(s, e, k);
      if (reportElementMatrices(s, em)) return 1;
      for (int col = 1; col <= order; ++col)
        for (int row = 1; row <= order; ++row) lib.work[1][(col - 1) * order + (row - 1)] = em.ek(row, col);
      if (storeOperand(s, 1)) return 1;
    }
  }
  return zeroPropertyCodesOnly(s) ? 0 : (errorQueued(s) ? 1 : 0);
}

int cmdSpringMass(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  const bool spring = s.ctl.cmdVariant == etype::kSpring;
  // The node numbers come before the first label, the values after it.
  const int firstLabel = nNames(s) > 0 ? nameTok(s, 1) : 0;
  if (refuseNumbersWithoutPoint(s, [&](int k) { return firstLabel > 0 && intTok(s, k) > firstLabel; })) return 1;
  if (nReals(s) == 0) return raiseError(s, err::kSpringNoValue);
  int n1 = 0;
  if (findNodeOrStop(s, intArg(s, 1), n1)) return 1;
  if (nNames(s) == 0) return raiseError(s, err::kSpringNoDirection);
  // The values by direction, from the labels.
  float value[7] = {};
  bool given[7] = {};
  Claimed claimed;
  for (int k = 1; k <= nNames(s); ++k) {
    const char c = nameChar(s, k, 0);
    if (c != 'X' && c != 'Y' && c != 'Z') continue;
    int d = c - 'X' + 1;
    if (nameChar(s, k, 1) == 'R') d += 3;
    if (int r = realAfter(s, nameTok(s, k))) {
      value[d] = realArg(s, r);
      given[d] = true;
      claimed[r] = true;
    }
  }
  if (spring) {
    // The DOFs a spring entry gives its nodes: those with a constant.
    auto springDofs = [&](int k) {
      int bits = 0;
      for (int d = 1; d <= 6; ++d)
        if (std::fabs(m.springValue(d, k)) > s.ctl.tiny) bits |= 1 << d;
      return bits;
    };
    int entry = 0;
    const bool grounded = nInts(s) < 2;
    int n2 = 0;
    if (!grounded && findNodeOrStop(s, intArg(s, 2), n2)) return 1;
    if (grounded) {
      for (int k = 1; k <= fe.springCount() && entry == 0; ++k)
        if (m.springNode(1, k) == n1) entry = m.springNode(2, k) == 0 ? k : -1;
      if (entry < 0) entry = 0;
    }
    if (entry == 0) {
      if (fe.springCount() >= blk::kMaxSprings) return raiseError(s, err::kSpringTableFull);
      entry = ++fe.springCount();
      m.springNode(1, entry) = static_cast<int8_t>(n1);
      m.springNode(2, entry) = static_cast<int8_t>(n2);
      for (int d = 1; d <= 6; ++d) m.springValue(d, entry) = 0.0f;
    }
    const int dofsBefore = springDofs(entry);
    for (int d = 1; d <= 6; ++d)
      if (given[d]) m.springValue(d, entry) = value[d];
    if (springDofs(entry) != dofsBefore) fe.numberingStale();
  } else {
    // A mass creates no DOF: the numbering stays valid.
    int entry = entryOfNode(fe.massCount(), [&](int k) { return m.massNode(k); }, n1);
    if (entry == 0) {
      entry = ++fe.massCount();
      m.massNode(entry) = static_cast<int8_t>(n1);
      for (int d = 1; d <= 6; ++d) m.massValue(d, entry) = 0.0f;
    }
    for (int d = 1; d <= 6; ++d)
      if (given[d]) m.massValue(d, entry) = value[d];
  }
  warnUnclaimedReals(s, claimed);
  return 0;
}

namespace {

// f, m, dbc and rbc without a direction option replace the node's whole
// entry: a direction the line gives no value for becomes 0.0.  That is the
// command's rule, but a user who meant to change one direction loses a
// value without seeing it: dropping a non-zero value given earlier is told,
// with the form that changes one direction.  old is the value before the
// line; index the position of the direction's value in the line's list;
// firstDof the direction the line's first value goes to.
void warnIfDropped(Session& s, const char* word, int node, int dof, int firstDof, int index, float old) {
  if (index <= nReals(s) || std::fabs(old) <= s.ctl.tiny) return;
  static constexpr const char* kLoadNames[7] = {"", "Fx", "Fy", "Fz", "Mx", "My", "Mz"};
  static constexpr const char* kBcNames[7] = {"", "dx", "dy", "dz", "rx", "ry", "rz"};
  const bool load = word[0] == 'f' || word[0] == 'm';
  const std::string dir = (load ? kLoadNames : kBcNames)[dof];
  const std::string was = analysis::typedValue(old);
  std::string text = std::string(word) + " " + std::to_string(node) + " sets " + dir + " to 0.0, dropping " + was +
                     " given earlier (a line without /x, /y, /z replaces all of the node's values)";
  if (nReals(s) >= 1) {
    // The first value of the line, as the one-direction form would take it.
    const char letter = "xyz"[(firstDof - 1) % 3];
    text += "; to change one direction: " + std::string(word) + "/" + letter + " " + std::to_string(node) + " " +
            typedReal(s, 1);
  }
  reportWarning(s, text);
}

}  // namespace

int cmdBoundary(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  const int offset = s.ctl.cmdVariant == 2 ? 3 : 0;
  const char opt = optionChar(s.ctl);
  const int optDof = opt ? optionDof(opt, offset) : 0;
  if (s.ctl.slashPos > 0 && optDof == 0) return raiseError(s, err::kSupportOption);
  if (refuseValuesAfterNodes(s, false)) return 1;
  if (checkNodeArguments(s)) return 1;
  fe.vectorsSet = false;
  for (int k = 1; k <= nInts(s); ++k) {
    int n = 0;
    if (findNodeOrStop(s, intArg(s, k), n)) return 1;
    int entry = entryOfNode(fe.bcCount(), [&](int j) { return m.bcNode(j); }, n);
    if (entry == 0) {
      entry = ++fe.bcCount();
      for (int d = 1; d <= 6; ++d) m.bcGiven(d, entry) = 0;
      m.bcNode(entry) = static_cast<int8_t>(n);
      fe.dofsNumbered = false;
    }
    // A direction prescribed for the first time moves its equation among
    // the constrained ones; a new value for a prescribed direction keeps
    // the numbering but may need the corrected load vector.
    auto prescribe = [&](int d, float v) {
      if (m.bcGiven(d, entry) == 0) fe.numberingStale();
      m.bcValue(d, entry) = v;
      m.bcGiven(d, entry) = 1;
      if (std::fabs(v) > s.ctl.tiny) fe.nonZeroPrescribed = true;
    };
    if (optDof != 0) {
      prescribe(optDof, realArg(s, 1));
    } else {
      // One value per direction of the space; in the grid a rotation
      // would reach a seventh direction, which the list does not have.
      for (int i = 1; i <= fe.ndspace() && offset + i <= 6; ++i) {
        const int d = offset + i;
        if (m.bcGiven(d, entry) != 0)
          warnIfDropped(s, offset ? "rbc" : "dbc", intArg(s, k), d, offset + 1, i, m.bcValue(d, entry));
        prescribe(d, realArg(s, i));
      }
    }
  }
  return 0;
}

int cmdNodalLoad(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  const bool moment = s.ctl.cmdVariant == 2;
  const int offset = moment ? 3 : 0;
  const char opt = optionChar(s.ctl);
  const int optDof = opt ? optionDof(opt, offset) : 0;
  if (s.ctl.slashPos > 0 && optDof == 0) return raiseError(s, err::kLoadOption);
  if (refuseValuesAfterNodes(s, true)) return 1;
  if (checkNodeArguments(s)) return 1;
  fe.vectorsSet = false;
  for (int k = 1; k <= nInts(s); ++k) {
    int n = 0;
    if (findNodeOrStop(s, intArg(s, k), n)) return 1;
    int entry = entryOfNode(fe.loadCount(), [&](int j) { return m.loadNode(j); }, n);
    if (entry == 0) {
      entry = ++fe.loadCount();
      m.loadNode(entry) = static_cast<int8_t>(n);
      for (int d = 1; d <= 6; ++d) m.loadValue(d, entry) = 0.0f;
    }
    const char* word = moment ? "m" : "f";
    // The i-th value of the line into direction d, telling a non-zero value
    // it drops.
    const int firstDof = moment && fe.ndspace() == space::k2D ? 6 : offset + 1;
    auto put = [&](int d, int i) {
      warnIfDropped(s, word, intArg(s, k), d, firstDof, i, m.loadValue(d, entry));
      m.loadValue(d, entry) = realArg(s, i);
    };
    if (optDof != 0) {
      m.loadValue(optDof, entry) = realArg(s, 1);
    } else if (!moment) {
      for (int i = 1; i <= fe.ndspace() && i <= 6; ++i) put(i, i);
    } else if (fe.ndspace() == space::k1D) {
      put(4, 1);
    } else if (fe.ndspace() == space::k2D) {
      put(6, 1);
    } else {
      for (int i = 1; i <= 3; ++i) put(3 + i, i);
    }
  }
  return 0;
}

}  // namespace velor
