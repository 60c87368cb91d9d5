// The FE model block: every model table at its fixed byte offset inside the
// 25088 bytes at the start of operand slot 3's work array (also the FE model
// file format), read and written little-endian through bounds-checked
// references; the lookup maps in the scratch area behind it; find-or-add.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/errors.h"

namespace velor {

struct Session;
struct Library;

namespace blk {

constexpr int kBlockBytes = 25088;
constexpr int kBlockValues = kBlockBytes / 4;   // 6272 floats
constexpr int kBlockRecords = 49;               // library records of 512 bytes
constexpr int kModelRows = 98, kModelCols = 64; // size of the FE model matrix
constexpr int kMaxEntries = 64;                 // nodes, elements, materials, properties
constexpr int kMaxUserNumber = 1000;

// One table of the block: `fields` values of type T per entry (the first
// index, running fastest), `entries` entries.
template <class T, int Offset, int Fields, int Entries>
struct Table {
  using type = T;
  static constexpr int offset = Offset, fields = Fields, entries = Entries;
  static constexpr int bytes = Fields * Entries * static_cast<int>(sizeof(T));
  static constexpr int end = Offset + bytes;
};

// The tables, in block order.
using ElemNumber     = Table<int16_t, 0, 1, 64>;      // user number of element i
using MiddleNodeMask = Table<int8_t, 128, 1, 64>;     // per node: forced DOF mask
using ElemType       = Table<int8_t, 192, 1, 64>;     // type code 1..6
using ElemRec        = Table<int8_t, 256, 8, 64>;     // 1 material, 2 property, 3..8 nodes
using NodeNumber     = Table<int16_t, 768, 1, 64>;
using NodeDefCount   = Table<int8_t, 896, 1, 64>;
using NodeDof        = Table<int8_t, 960, 8, 64>;     // 1..7 DOF fields, 8 node flags
using MatNumber      = Table<int16_t, 1472, 1, 64>;
using MatDefCount    = Table<int8_t, 1600, 1, 64>;
using GeoNumber      = Table<int16_t, 1664, 1, 64>;
using GeoDefCount    = Table<int8_t, 1792, 1, 64>;
using BcRec          = Table<int8_t, 1856, 7, 64>;    // 1..6 given flags, 7 node
using LoadNode       = Table<int8_t, 2304, 1, 64>;
using NodalSysNode   = Table<int8_t, 2368, 1, 64>;    // negative: angles from a member
using SpringNode     = Table<int8_t, 2432, 2, 64>;    // first node, second node (0 = ground)
using MassNode       = Table<int8_t, 2560, 1, 64>;
using Spare          = Table<int8_t, 2624, 1, 608>;
using ElemLoadElem   = Table<int8_t, 3232, 1, 32>;
using TieRec         = Table<int8_t, 3264, 26, 64>;   // 1 node 1, 2 node 2, 3 mask 1, 4 mask 2, 5 tied
using SetRec         = Table<int8_t, 4928, 2, 32>;    // 1 start in the node list, 2 property
using SetNodeList    = Table<int8_t, 4992, 1, 96>;
using UserNumber     = Table<int16_t, 5088, 1, 64>;
using UserRec        = Table<int8_t, 5216, 20, 64>;   // 1..10 nodes, 11..20 DOF masks
using MatGiven       = Table<int8_t, 6496, 1, 64>;
using GeoGiven       = Table<int8_t, 6560, 1, 64>;
using PlotGroups     = Table<int8_t, 6624, 1, 780>;
using NodeXYZ        = Table<float, 7404, 3, 64>;
using MatProp        = Table<float, 8172, 8, 64>;     // E, Pr, D, W, G, three spare
using GeoProp        = Table<float, 10220, 8, 64>;    // Area, Jx, Iy, Iz, As, Warp, two spare
using BcValue        = Table<float, 12268, 6, 64>;
using LoadValue      = Table<float, 13804, 6, 64>;
using NodalSysAngle  = Table<float, 15340, 3, 64>;    // degrees about x, y, z
using SpringValue    = Table<float, 16108, 6, 64>;
using MassValue      = Table<float, 17644, 6, 64>;
using Unused         = Table<int8_t, 19180, 1, 2304>;
using ElemLoadValue  = Table<float, 21484, 18, 32>;   // three blocks of six per entry
using GlobalU        = Table<float, 23788, 1, 120>;   // by equation number
using GlobalF        = Table<float, 24268, 1, 120>;
using Working        = Table<int8_t, 24748, 1, 340>;  // setdof and element routines

// What a table gives the assembled matrices: the element matrices, springs
// and nodal systems read it (kMatrices), the point masses of a mass matrix
// (kMasses), or nothing (loads, supports, results, plot data, work bytes).
// A matrix assembled before such a table changed no longer fits the model.
enum class Feeds : uint8_t { kMatrices, kMasses, kNothing };

struct TableInfo {
  int offset, end;
  Feeds feeds;
};
template <class Tab>
constexpr TableInfo describe(Feeds feeds) {
  return {Tab::offset, Tab::end, feeds};
}

// Every table of the block, in block order.
constexpr TableInfo kTables[] = {
    describe<ElemNumber>(Feeds::kMatrices),
    describe<MiddleNodeMask>(Feeds::kMatrices),
    describe<ElemType>(Feeds::kMatrices),
    describe<ElemRec>(Feeds::kMatrices),
    describe<NodeNumber>(Feeds::kMatrices),
    describe<NodeDefCount>(Feeds::kMatrices),
    describe<NodeDof>(Feeds::kMatrices),
    describe<MatNumber>(Feeds::kMatrices),
    describe<MatDefCount>(Feeds::kMatrices),
    describe<GeoNumber>(Feeds::kMatrices),
    describe<GeoDefCount>(Feeds::kMatrices),
    describe<BcRec>(Feeds::kNothing),
    describe<LoadNode>(Feeds::kNothing),
    describe<NodalSysNode>(Feeds::kMatrices),
    describe<SpringNode>(Feeds::kMatrices),
    describe<MassNode>(Feeds::kMasses),
    describe<Spare>(Feeds::kNothing),
    describe<ElemLoadElem>(Feeds::kNothing),
    describe<TieRec>(Feeds::kMatrices),
    describe<SetRec>(Feeds::kMatrices),
    describe<SetNodeList>(Feeds::kMatrices),
    describe<UserNumber>(Feeds::kMatrices),
    describe<UserRec>(Feeds::kMatrices),
    describe<MatGiven>(Feeds::kMatrices),
    describe<GeoGiven>(Feeds::kMatrices),
    describe<PlotGroups>(Feeds::kNothing),
    describe<NodeXYZ>(Feeds::kMatrices),
    describe<MatProp>(Feeds::kMatrices),
    describe<GeoProp>(Feeds::kMatrices),
    describe<BcValue>(Feeds::kNothing),
    describe<LoadValue>(Feeds::kNothing),
    describe<NodalSysAngle>(Feeds::kMatrices),
    describe<SpringValue>(Feeds::kMatrices),
    describe<MassValue>(Feeds::kMasses),
    describe<Unused>(Feeds::kNothing),
    describe<ElemLoadValue>(Feeds::kNothing),
    describe<GlobalU>(Feeds::kNothing),
    describe<GlobalF>(Feeds::kNothing),
    describe<Working>(Feeds::kNothing),
};

// The list tiles the block: each table ends where the next begins and the
// last ends the block, so a table added to the layout cannot be left out.
constexpr bool tablesTileTheBlock() {
  int at = 0;
  for (const TableInfo& t : kTables) {
    if (t.offset != at || t.end < t.offset) return false;
    at = t.end;
  }
  return at == kBlockBytes;
}
static_assert(tablesTileTheBlock(), "kTables lists every table of the block in block order");
static_assert(kBlockBytes == kModelRows * kModelCols * 4);
static_assert(kBlockBytes == kBlockRecords * 512);

// The scratch area behind the block (same work array, never stored): the
// four lookup maps of 1000 bytes, byte n = internal index of user number n.
enum class MapKind : int { Element = 0, Nodepoint = 1, Material = 2, GeoProperty = 3 };
constexpr int kMapsOffset = kBlockBytes;
constexpr int kMapBytes = 1000;
constexpr int kScratchEnd = kMapsOffset + 4 * kMapBytes;
static_assert(kScratchEnd <= 10112 * 4, "the scratch area fits slot 3's work array");

// Limits of the lists.
constexpr int kMaxSprings = SpringNode::entries;
constexpr int kMaxTies = TieRec::entries;
constexpr int kMaxSets = SetRec::entries - 1;         // the last pair closes the last set
constexpr int kMaxSetNodes = SetNodeList::entries;
constexpr int kMaxElemLoads = ElemLoadElem::entries;
constexpr int kMaxUserRecords = UserNumber::entries;
// A user-matrix element is entered in the element map as this plus its
// record position, so that it is never mistaken for an element index.
constexpr int kUserMapBase = 64;

// Little-endian load and store of one value.
template <class T>
inline T load(const unsigned char* p) {
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(p[0]);
  } else if constexpr (sizeof(T) == 2) {
    uint16_t u = static_cast<uint16_t>(p[0] | (p[1] << 8));
    T v;
    std::memcpy(&v, &u, 2);
    return v;
  } else {
    uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    T v;
    std::memcpy(&v, &u, 4);
    return v;
  }
}
template <class T>
inline void store(unsigned char* p, T v) {
  if constexpr (sizeof(T) == 1) {
    std::memcpy(p, &v, 1);
  } else if constexpr (sizeof(T) == 2) {
    uint16_t u;
    std::memcpy(&u, &v, 2);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
  } else {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>((u >> (8 * k)) & 0xFF);
  }
}

// A reference to one value of the block; an index outside its table gives a
// null reference that reads 0 and ignores writes.
template <class T>
class Ref {
 public:
  explicit Ref(unsigned char* p) : p_(p) {}
  operator T() const { return p_ ? load<T>(p_) : T{}; }
  Ref& operator=(T v) {
    if (p_) store<T>(p_, v);
    return *this;
  }
  Ref& operator=(const Ref& o) { return *this = static_cast<T>(o); }
  Ref& operator+=(T v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
  Ref& operator-=(T v) { return *this = static_cast<T>(static_cast<T>(*this) - v); }
  Ref& operator|=(T v) { return *this = static_cast<T>(static_cast<T>(*this) | v); }
  Ref& operator&=(T v) { return *this = static_cast<T>(static_cast<T>(*this) & v); }
  bool valid() const { return p_ != nullptr; }

 private:
  unsigned char* p_;
};

}  // namespace blk

// A view of the model block and its lookup maps in slot 3's work array.
// Indexes are 1-based and in the order the tables are described: the field
// first, then the entry.
class FeModel {
 public:
  explicit FeModel(Session& s);
  explicit FeModel(Library& lib);
  explicit FeModel(unsigned char* bytes) : b_(bytes) {}

  // Value (field, entry) of table Tab; null reference outside the table.
  template <class Tab>
  blk::Ref<typename Tab::type> at(int field, int entry) {
    if (field < 1 || field > Tab::fields || entry < 1 || entry > Tab::entries)
      return blk::Ref<typename Tab::type>(nullptr);
    int off = Tab::offset + ((entry - 1) * Tab::fields + (field - 1)) *
                                static_cast<int>(sizeof(typename Tab::type));
    return blk::Ref<typename Tab::type>(b_ + off);
  }
  template <class Tab>
  blk::Ref<typename Tab::type> at(int entry) {
    return at<Tab>(1, entry);
  }

  // Named views used throughout the finite-element code.
  blk::Ref<int16_t> elemNumber(int i) { return at<blk::ElemNumber>(i); }
  blk::Ref<int8_t> middleNodeMask(int n) { return at<blk::MiddleNodeMask>(n); }
  blk::Ref<int8_t> elemType(int i) { return at<blk::ElemType>(i); }
  blk::Ref<int8_t> elemMat(int i) { return at<blk::ElemRec>(1, i); }
  blk::Ref<int8_t> elemGeo(int i) { return at<blk::ElemRec>(2, i); }
  blk::Ref<int8_t> elemNode(int pos, int i) { return at<blk::ElemRec>(pos + 2, i); }  // pos 1..6
  blk::Ref<int16_t> nodeNumber(int n) { return at<blk::NodeNumber>(n); }
  blk::Ref<int8_t> nodeDefCount(int n) { return at<blk::NodeDefCount>(n); }
  blk::Ref<int8_t> nodeDof(int d, int n) { return at<blk::NodeDof>(d, n); }          // d 1..7
  blk::Ref<int8_t> nodeFlags(int n) { return at<blk::NodeDof>(8, n); }
  blk::Ref<int16_t> matNumber(int m) { return at<blk::MatNumber>(m); }
  blk::Ref<int8_t> matDefCount(int m) { return at<blk::MatDefCount>(m); }
  blk::Ref<int16_t> geoNumber(int g) { return at<blk::GeoNumber>(g); }
  blk::Ref<int8_t> geoDefCount(int g) { return at<blk::GeoDefCount>(g); }
  blk::Ref<int8_t> bcGiven(int d, int k) { return at<blk::BcRec>(d, k); }           // d 1..6
  blk::Ref<int8_t> bcNode(int k) { return at<blk::BcRec>(7, k); }
  blk::Ref<int8_t> loadNode(int k) { return at<blk::LoadNode>(k); }
  blk::Ref<int8_t> nodalSysNode(int k) { return at<blk::NodalSysNode>(k); }
  blk::Ref<int8_t> springNode(int j, int k) { return at<blk::SpringNode>(j, k); }   // j 1..2
  blk::Ref<int8_t> massNode(int k) { return at<blk::MassNode>(k); }
  blk::Ref<int8_t> elemLoadElem(int k) { return at<blk::ElemLoadElem>(k); }
  blk::Ref<int8_t> tie(int j, int k) { return at<blk::TieRec>(j, k); }              // j 1..5
  blk::Ref<int8_t> setStart(int s) { return at<blk::SetRec>(1, s); }
  blk::Ref<int8_t> setProp(int s) { return at<blk::SetRec>(2, s); }
  blk::Ref<int8_t> setNode(int j) { return at<blk::SetNodeList>(j); }
  blk::Ref<int16_t> userNumber(int k) { return at<blk::UserNumber>(k); }
  blk::Ref<int8_t> userNode(int j, int k) { return at<blk::UserRec>(j, k); }        // j 1..10
  blk::Ref<int8_t> userMask(int j, int k) { return at<blk::UserRec>(10 + j, k); }   // j 1..10
  blk::Ref<int8_t> matGiven(int m) { return at<blk::MatGiven>(m); }
  blk::Ref<int8_t> geoGiven(int g) { return at<blk::GeoGiven>(g); }
  blk::Ref<float> nodeXYZ(int c, int n) { return at<blk::NodeXYZ>(c, n); }          // c 1..3
  blk::Ref<float> matProp(int p, int m) { return at<blk::MatProp>(p, m); }          // p 1..8
  blk::Ref<float> geoProp(int p, int g) { return at<blk::GeoProp>(p, g); }          // p 1..8
  blk::Ref<float> bcValue(int d, int k) { return at<blk::BcValue>(d, k); }
  blk::Ref<float> loadValue(int d, int k) { return at<blk::LoadValue>(d, k); }
  blk::Ref<float> nodalSysAngle(int a, int k) { return at<blk::NodalSysAngle>(a, k); }
  blk::Ref<float> springValue(int d, int k) { return at<blk::SpringValue>(d, k); }
  blk::Ref<float> massValue(int d, int k) { return at<blk::MassValue>(d, k); }
  blk::Ref<float> elemLoadValue(int j, int k) { return at<blk::ElemLoadValue>(j, k); }  // j 1..18
  blk::Ref<float> globalU(int e) { return at<blk::GlobalU>(e); }
  blk::Ref<float> globalF(int e) { return at<blk::GlobalF>(e); }
  // Byte j (1..340) of the working storage of setdof and the element routines.
  blk::Ref<int8_t> working(int j) { return at<blk::Working>(j); }

  // Sets every value of table Tab to 0 (one write over its byte range).
  template <class Tab>
  void clearTable() {
    static_assert(Tab::offset >= 0 && Tab::end <= blk::kBlockBytes);
    std::memset(b_ + Tab::offset, 0, Tab::bytes);
  }

  // Lookup map: internal index of user number n (1..1000), 0 = none.
  int map(blk::MapKind k, int n) const;
  void setMap(blk::MapKind k, int n, int index);
  void clearMaps();

  // The raw bytes of the block (kBlockBytes) followed by the scratch area.
  unsigned char* bytes() { return b_; }

 private:
  unsigned char* b_;
};

// Material property numbers (matProp) and geometric property numbers (geoProp).
namespace prop {
constexpr int kE = 1, kPr = 2, kD = 3, kW = 4, kG = 5;
constexpr int kArea = 1, kJx = 2, kIy = 3, kIz = 4, kAs = 5, kWarp = 6;
}  // namespace prop

// Find-or-add of a user number in its table: 0 done (the internal index is
// in the lookup-result field of the FE control record), 1 refused (error
// raised: out of range 49/51/53/55, table full 50/52/54/56).
int findElement(Session& s, int number);
int findNodepoint(Session& s, int number);
int findMaterial(Session& s, int number);
int findGeoProperty(Session& s, int number);

// The error find-or-add would raise for the number, without adding it:
// none when it would succeed.  `pendingNew` counts numbers the caller is about
// to add in the same table.
std::optional<err::Code> checkElement(Session& s, int number, int pendingNew = 0);
std::optional<err::Code> checkNodepoint(Session& s, int number, int pendingNew = 0);
std::optional<err::Code> checkMaterial(Session& s, int number, int pendingNew = 0);
std::optional<err::Code> checkGeoProperty(Session& s, int number, int pendingNew = 0);

// Internal index of a nodepoint already in the table, 0 when none (no add).
int nodeIndexOf(Session& s, int number);

// Clears the four maps and enters every table entry again (user-matrix
// elements after the elements, as kUserMapBase + their position).
void rebuildLookupMaps(Session& s);

// Checks that the tables, counts and maps agree (indexes in range, maps
// matching the number tables, lists referring to existing nodes).  Used by
// tests and the fuzz target.
bool feModelConsistent(Session& s, std::string* why);

}  // namespace velor
