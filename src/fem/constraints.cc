// Multi-point constraints (mptc), rigid bodies (rigidbody) and ties (sptc):
// they only record sets and ties; numbering and assembly apply them.
#include <algorithm>
#include <vector>

#include "core/handlers.h"
#include "core/session.h"
#include "fem/command_args.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"

namespace velor {

using namespace fearg;

namespace {

constexpr int kRigidBody = 1;

// DOF bits 0x40 (dx) .. 0x02 (rz) of DOF d = 1..6.
constexpr int dofBit(int d) { return 0x80 >> d; }

}  // namespace

// One handler serves both commands, with cmdVariant choosing the rigid form. It gathers the
// arguments, checks them all while the tables are untouched, and only then opens and fills a set.
int cmdRigidMptc(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  const bool rigid = s.ctl.cmdVariant == kRigidBody;

  // Master, slaves and property from the words, or by position.
  int master = 0, property = 0;
  // Separate flags, because a typed 0 must reach the number checks and not pass for a missing
  // argument.
  bool hasMaster = false, hasProperty = false;
  std::vector<int> slaves;
  bool keywords = false;
  // A single recognised word switches the whole command to keyword reading; G and R count only for
  // a rigid body. With other words alone, the integers are still read by position.
  for (int k = 1; k <= nNames(s); ++k) {
    const char c = nameChar(s, k, 0);
    if (c == 'M' || c == 'S' || c == 'A' || (rigid && (c == 'G' || c == 'R'))) keywords = true;
  }
  if (keywords) {
    for (int k = 1; k <= nNames(s); ++k) {
      const char c = nameChar(s, k, 0);
      const int tok = nameTok(s, k);
      // Slave numbers stop at the next word: with S at token 4 and the next word at 7, integers at
      // 5 and 6 are taken. The last word gets a bound meant to lie past every token.
      const int nextTok = k < nNames(s) ? nameTok(s, k + 1) : 1 << 20;
      if (c == 'M') {
        if (int i = intAfter(s, tok)) master = intArg(s, i), hasMaster = true;
      } else if (c == 'S' || c == 'A') {
        // A later S or A word replaces the list of an earlier one.
        slaves.clear();
        for (int i = 1; i <= nInts(s); ++i)
          if (intTok(s, i) > tok && intTok(s, i) < nextTok) slaves.push_back(intArg(s, i));
      } else if (rigid && (c == 'G' || c == 'R')) {
        if (int i = intAfter(s, tok)) property = intArg(s, i), hasProperty = true;
      }
    }
  } else {
    // For integers 5 2 7 8, a rigid body has master 5, property 2 and slaves 7 and 8; otherwise
    // the slaves are 2, 7 and 8.
    int next = 1;
    if (nInts(s) >= next) master = intArg(s, next++), hasMaster = true;
    if (rigid && nInts(s) >= next) property = intArg(s, next++), hasProperty = true;
    for (int i = next; i <= nInts(s); ++i) slaves.push_back(intArg(s, i));
  }
  if (!hasMaster) return raiseError(s, err::kSetNoMaster);

  // Room and numbers are checked before the set is opened.
  if (fe.setCount() >= blk::kMaxSets || fe.setNodeCount() + 1 + static_cast<int>(slaves.size()) > blk::kMaxSetNodes)
    return raiseError(s, err::kSetTableFull);
  {
    std::vector<int> numbers{master};
    numbers.insert(numbers.end(), slaves.begin(), slaves.end());
    std::vector<int> fresh;
    // Each check is told how many distinct numbers before it have no node yet. With none of 5, 9,
    // 9 existing, the calls pass 0, 1 and 2, and the repeated 9 is not added again.
    for (int n : numbers) {
      if (const auto code = checkNodepoint(s, n, static_cast<int>(fresh.size()))) return raiseError(s, *code);
      if (nodeIndexOf(s, n) == 0 && std::find(fresh.begin(), fresh.end(), n) == fresh.end()) fresh.push_back(n);
    }
    if (hasProperty)
      if (const auto code = checkGeoProperty(s, property)) return raiseError(s, *code);
  }

  // Cleared before the tables change, so an early return below still leaves the numbering marked
  // as out of date.
  fe.vectorsSet = false;
  fe.dofsNumbered = false;
  const int set = ++fe.setCount();
  const int start = ++fe.setNodeCount();
  m.setStart(set) = static_cast<int8_t>(start);
  m.setProp(set) = 0;
  if (findNodepoint(s, master)) return 1;
  // The lookup hands its result back in fe.foundNode, so it is copied before another lookup can
  // replace it.
  const int mi = fe.foundNode;
  m.setNode(start) = static_cast<int8_t>(mi);
  m.nodeFlags(mi) |= nodeflag::kSetMember | nodeflag::kSetMaster;
  fe.masterNumber = static_cast<int16_t>(master);
  if (rigid) {
    m.nodeFlags(mi) |= nodeflag::kRigidMaster;
    if (!hasProperty) {
      // The set stays, closed with its master alone, so the tables agree.
      m.nodeFlags(mi) |= nodeflag::kInError;
      m.setStart(set + 1) = static_cast<int8_t>(fe.setNodeCount() + 1);
      return raiseError(s, err::kRigidBodyNoProperty);
    }
    if (findGeoProperty(s, property)) return 1;
    m.setProp(set) = static_cast<int8_t>(fe.foundGeo);
  }
  for (int n : slaves) {
    if (findNodepoint(s, n)) return 1;
    const int si = fe.foundNode;
    m.nodeFlags(si) |= nodeflag::kSetMember;
    m.setNode(++fe.setNodeCount()) = static_cast<int8_t>(si);
  }
  // The next set's start doubles as this set's end. A first set with two slaves fills slots 1 to
  // 3, and setStart(2) becomes 4.
  m.setStart(set + 1) = static_cast<int8_t>(fe.setNodeCount() + 1);
  return 0;
}

// Ties chosen directions of two nodes, recording one row with both node indices and the DOF masks.
int cmdSptc(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  FeState& fe = s.fe;
  if (nNames(s) == 0) return raiseError(s, err::kTieDofWords);
  const int sp = fe.ndspace();
  // Starts from the DOFs of the space: dx in 1D, dx, dy and rz in 2D (0x40 + 0x20 + 0x02), all six
  // in 3D. In 2D, words X and RZ give tied 0x42 and leave independent 0x20.
  int independent = sp == space::k1D ? 0x40 : sp == space::k2D ? 0x62 : 0x7E;
  int tied = 0;
  for (int k = 1; k <= nNames(s); ++k) {
    const char c = nameChar(s, k, 0), c2 = nameChar(s, k, 1);
    int d = 0;
    if (c == 'X' || c == 'Y' || c == 'Z') d = c - 'X' + 1;
    if (c == 'R' && (c2 == 'X' || c2 == 'Y' || c2 == 'Z')) d = c2 - 'X' + 4;
    if (d == 0) continue;
    tied |= dofBit(d);
    independent &= ~dofBit(d);
  }
  if (tied == 0) return 0;  // no recognised direction: nothing is recorded
  if (fe.tieCount() >= blk::kMaxTies) return raiseError(s, err::kTieTableFull);
  const int a = intArg(s, 1), b = intArg(s, 2);
  if (const auto code = checkNodepoint(s, a)) return raiseError(s, *code);
  // The second node counts the first as pending only if that one is new and a different number.
  if (const auto code = checkNodepoint(s, b, nodeIndexOf(s, a) == 0 && a != b ? 1 : 0)) return raiseError(s, *code);
  if (findNodepoint(s, a)) return 1;
  const int n1 = fe.foundNode;
  if (findNodepoint(s, b)) return 1;
  const int n2 = fe.foundNode;
  const int k = ++fe.tieCount();
  for (int j = 1; j <= blk::TieRec::fields; ++j) m.tie(j, k) = 0;
  m.tie(1, k) = static_cast<int8_t>(n1);
  m.tie(2, k) = static_cast<int8_t>(n2);
  m.tie(3, k) = static_cast<int8_t>(independent);
  m.tie(4, k) = static_cast<int8_t>(independent);
  m.tie(5, k) = static_cast<int8_t>(tied);
  m.nodeFlags(n1) |= nodeflag::kTied | nodeflag::kTieFirst;
  m.nodeFlags(n2) |= nodeflag::kTied;
  // The tied DOFs of node 2 now take node 1's equations.
  fe.numberingStale();
  return 0;
}

}  // namespace velor
