/*
 * Keeps the model's number tables in step with byte maps that turn a user number into a table
 * index, where indices start at 1 and 0 means absent. A lookup through the find functions checks
 * the number, reads the map and appends a table entry when there is none, leaving the index in
 * FeState. The check functions run the same tests without adding anything. The maps can be rebuilt
 * from the tables at any time, so the tables are the primary record, and a final routine verifies
 * that tables, maps and lists agree.
 */
#include "fem/fe_model.h"

#include <string>

#include "core/errors.h"
#include "core/session.h"

namespace velor {

namespace {

// The model is a view over raw bytes of this work block, so a FeModel is good only while that
// storage stays where it is.
unsigned char* blockBytes(Library& lib) { return reinterpret_cast<unsigned char*>(lib.work[3].data()); }

// One of the four number tables with its count, map and codes.
struct TableKind {
  // Member pointers let one check and one lookup routine serve all four tables.
  blk::MapKind map;
  err::Code rangeCode, fullCode;
  // Returns a reference, so raising the count through it changes the stored count.
  int16_t& (FeState::*count)();
  blk::Ref<int16_t> (FeModel::*number)(int);
  int FeState::*result;
};

constexpr TableKind kElementKind{blk::MapKind::Element, err::kElementNumberRange, err::kElementTableFull,
                                 &FeState::elemCount, &FeModel::elemNumber, &FeState::foundElem};
constexpr TableKind kGeoKind{blk::MapKind::GeoProperty, err::kGeoPropertyNumberRange, err::kGeoPropertyTableFull,
                             &FeState::geoCount, &FeModel::geoNumber, &FeState::foundGeo};
constexpr TableKind kMatKind{blk::MapKind::Material, err::kMaterialNumberRange, err::kMaterialTableFull,
                             &FeState::matCount, &FeModel::matNumber, &FeState::foundMat};
constexpr TableKind kNodeKind{blk::MapKind::Nodepoint, err::kNodepointNumberRange, err::kNodepointTableFull,
                              &FeState::nodeCount, &FeModel::nodeNumber, &FeState::foundNode};

// Gives the code to raise, or nothing if n can be used; the model is not changed. pendingNew
// counts entries the caller still intends to add: with 10 stored and 2 pending, a new number
// passes only if 12 is below kMaxEntries.
std::optional<err::Code> checkIn(Session& s, const TableKind& k, int n, int pendingNew) {
  if (n < 1 || n > blk::kMaxUserNumber) return k.rangeCode;
  FeModel m(s);
  int idx = m.map(k.map, n);
  // User matrices share the element map, with values above kUserMapBase. This test must precede
  // the next one, which would accept such a number as an existing element.
  if (k.map == blk::MapKind::Element && idx > blk::kUserMapBase) return err::kUserElementNumber;
  // A number already in the table needs no room, so it passes even when the table is full.
  if (idx != 0) return std::nullopt;
  if ((s.fe.*k.count)() + pendingNew >= blk::kMaxEntries) return k.fullCode;
  return std::nullopt;
}

int findIn(Session& s, const TableKind& k, int n) {
  // Passing this check also guarantees room for one more entry, which the append below relies on.
  if (const auto code = checkIn(s, k, n, 0)) return raiseError(s, *code);
  FeModel m(s);
  int idx = m.map(k.map, n);
  if (idx == 0) {
    int16_t& count = (s.fe.*k.count)();
    // Raised before use because entries count from 1: with 4 stored, the new one goes to 5. Only
    // its number and map byte are written here.
    ++count;
    (m.*k.number)(count) = static_cast<int16_t>(n);
    m.setMap(k.map, n, count);
    idx = count;
  }
  s.fe.*k.result = idx;
  return 0;
}

}  // namespace

FeModel::FeModel(Session& s) : b_(blockBytes(s.lib)) {}
FeModel::FeModel(Library& lib) : b_(blockBytes(lib)) {}

// The maps lie back to back with one byte per number: number 7 in the map with enum value 2 is at
// kMapsOffset + 2 * kMapBytes + 6. A number out of range reads as absent.
int FeModel::map(blk::MapKind k, int n) const {
  if (n < 1 || n > blk::kMaxUserNumber) return 0;
  return b_[blk::kMapsOffset + static_cast<int>(k) * blk::kMapBytes + (n - 1)];
}

// Values that do not fit are ignored silently. An index of 256 would otherwise be cut to 0 in its
// byte and read as absent.
void FeModel::setMap(blk::MapKind k, int n, int index) {
  if (n < 1 || n > blk::kMaxUserNumber || index < 0 || index > 255) return;
  b_[blk::kMapsOffset + static_cast<int>(k) * blk::kMapBytes + (n - 1)] = static_cast<unsigned char>(index);
}

// Clears the user-matrix entries in the element map as well, so they have to be entered again
// afterwards.
void FeModel::clearMaps() { std::memset(b_ + blk::kMapsOffset, 0, 4 * blk::kMapBytes); }

int findElement(Session& s, int n) { return findIn(s, kElementKind, n); }
int findNodepoint(Session& s, int n) { return findIn(s, kNodeKind, n); }
int findMaterial(Session& s, int n) { return findIn(s, kMatKind, n); }
int findGeoProperty(Session& s, int n) { return findIn(s, kGeoKind, n); }

std::optional<err::Code> checkElement(Session& s, int n, int pending) { return checkIn(s, kElementKind, n, pending); }
std::optional<err::Code> checkNodepoint(Session& s, int n, int pending) { return checkIn(s, kNodeKind, n, pending); }
std::optional<err::Code> checkMaterial(Session& s, int n, int pending) { return checkIn(s, kMatKind, n, pending); }
std::optional<err::Code> checkGeoProperty(Session& s, int n, int pending) { return checkIn(s, kGeoKind, n, pending); }

// A pure lookup: unlike findNodepoint, it adds no entry and raises no error for an unknown number,
// but returns 0.
int nodeIndexOf(Session& s, int n) { return FeModel(s).map(blk::MapKind::Nodepoint, n); }

// If a number occurs twice in a table, the later entry wins. User records are written last and so
// take over an element number they share; record 3 is stored as kUserMapBase + 3.
void rebuildLookupMaps(Session& s) {
  FeModel m(s);
  FeState& fe = s.fe;
  m.clearMaps();
  const TableKind* kinds[] = {&kElementKind, &kNodeKind, &kMatKind, &kGeoKind};
  for (const TableKind* k : kinds) {
    int count = std::min<int>((fe.*k->count)(), blk::kMaxEntries);
    for (int i = 1; i <= count; ++i) m.setMap(k->map, (m.*k->number)(i), i);
  }
  int users = std::min<int>(fe.userCount(), blk::kMaxUserRecords);
  for (int k = 1; k <= users; ++k) m.setMap(blk::MapKind::Element, m.userNumber(k), blk::kUserMapBase + k);
}

// Stops at the first disagreement and describes it in why, which may be null and is left alone on
// success.
bool feModelConsistent(Session& s, std::string* why) {
  FeState& fe = s.fe;
  FeModel m(s);
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  // The counts come first because they bound the loops and table reads that follow.
  const int nodes = fe.nodeCount(), elems = fe.elemCount(), mats = fe.matCount(), geos = fe.geoCount();
  if (!inRange(nodes, 0, 64) || !inRange(elems, 0, 64) || !inRange(mats, 0, 64) || !inRange(geos, 0, 64))
    return fail("table count out of range");
  if (!inRange(fe.ndspace(), 1, 4)) return fail("ndspace out of range");
  // Number tables and maps agree both ways.
  const TableKind* kinds[] = {&kElementKind, &kNodeKind, &kMatKind, &kGeoKind};
  for (const TableKind* k : kinds) {
    int count = (fe.*k->count)();
    // Also catches duplicates: if entries 2 and 5 both hold number 12, the map can name only one
    // of them and the other fails.
    for (int i = 1; i <= count; ++i) {
      int n = (m.*k->number)(i);
      if (!inRange(n, 1, 1000)) return fail("user number out of range in table " + std::to_string(int(k->map)));
      if (m.map(k->map, n) != i) return fail("map disagrees with table " + std::to_string(int(k->map)));
    }
    // The reverse direction finds map bytes whose number is no longer in the table at that index.
    for (int n = 1; n <= 1000; ++n) {
      int idx = m.map(k->map, n);
      if (idx == 0) continue;
      if (k->map == blk::MapKind::Element && idx > blk::kUserMapBase) {
        if (idx - blk::kUserMapBase > fe.userCount()) return fail("user-matrix map entry beyond count");
        continue;
      }
      if (idx > count || (m.*k->number)(idx) != n) return fail("stale map entry");
    }
  }
  // Elements refer to existing entries.
  for (int e = 1; e <= elems; ++e) {
    int t = m.elemType(e);
    if (t == 0) continue;  // an element whose command stopped before its type was set
    if (!inRange(t, 1, 6)) return fail("element type out of range");
    if (!inRange(m.elemMat(e), 1, mats)) return fail("element material index out of range");
    if (!inRange(m.elemGeo(e), 1, geos)) return fail("element property index out of range");
    // Node index 0 is accepted as an empty position.
    for (int p = 1; p <= 6; ++p)
      if (!inRange(m.elemNode(p, e), 0, nodes)) return fail("element node index out of range");
  }
  auto nodeOk = [&](int n) { return inRange(n, 1, nodes); };
  if (!inRange(fe.bcCount(), 0, 64) || !inRange(fe.loadCount(), 0, 64) || !inRange(fe.massCount(), 0, 64) ||
      !inRange(fe.springCount(), 0, blk::kMaxSprings) || !inRange(fe.nodalSysCount(), 0, 64) ||
      !inRange(fe.tieCount(), 0, blk::kMaxTies) || !inRange(fe.setCount(), 0, blk::kMaxSets) ||
      !inRange(fe.setNodeCount(), 0, blk::kMaxSetNodes))
    return fail("list count out of range");
  for (int k = 1; k <= fe.bcCount(); ++k) {
    if (!nodeOk(m.bcNode(k))) return fail("BC entry without a node");
    for (int j = 1; j < k; ++j)
      if (m.bcNode(j) == m.bcNode(k)) return fail("two BC entries for one node");
  }
  for (int k = 1; k <= fe.loadCount(); ++k) {
    if (!nodeOk(m.loadNode(k))) return fail("load entry without a node");
    for (int j = 1; j < k; ++j)
      if (m.loadNode(j) == m.loadNode(k)) return fail("two load entries for one node");
  }
  for (int k = 1; k <= fe.massCount(); ++k)
    if (!nodeOk(m.massNode(k))) return fail("mass entry without a node");
  // The first node is required, while the second may be 0.
  for (int k = 1; k <= fe.springCount(); ++k)
    if (!nodeOk(m.springNode(1, k)) || !inRange(m.springNode(2, k), 0, nodes))
      return fail("spring entry with a bad node");
  for (int k = 1; k <= fe.nodalSysCount(); ++k) {
    // The stored node may be negative; its absolute value is the index.
    int n = m.nodalSysNode(k);
    if (!nodeOk(n < 0 ? -n : n)) return fail("nodal-system entry without a node");
    if (!(m.nodeFlags(n < 0 ? -n : n) & nodeflag::kOwnSystem)) return fail("rotated node without its flag");
  }
  for (int k = 1; k <= fe.tieCount(); ++k) {
    if (!nodeOk(m.tie(1, k)) || !nodeOk(m.tie(2, k))) return fail("tie without its nodes");
    if (m.tie(5, k) == 0) return fail("tie without a tied DOF");
  }
  // Set k occupies the node list from setStart(k) to setStart(k + 1) - 1, so one start beyond the
  // last set is read. Starts 1, 4, 6 give two sets, nodes 1 to 3 and 4 to 5, and listEnd finishes
  // at 5. Gaps, overlaps and empty runs are rejected.
  int listEnd = 0;
  for (int set = 1; set <= fe.setCount(); ++set) {
    int start = m.setStart(set), next = m.setStart(set + 1);
    if (start != listEnd + 1 || next <= start || next - 1 > fe.setNodeCount()) return fail("constraint set runs broken");
    for (int j = start; j < next; ++j)
      if (!nodeOk(m.setNode(j))) return fail("constraint set node out of range");
    // The first node of each run is the set's master.
    if (!(m.nodeFlags(m.setNode(start)) & nodeflag::kSetMaster)) return fail("set master without its flag");
    listEnd = next - 1;
  }
  // With no sets listEnd stays 0, so the node list must be empty too.
  if (listEnd != fe.setNodeCount()) return fail("constraint node list count disagrees with the sets");
  return true;
}

}  // namespace velor
