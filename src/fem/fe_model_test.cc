/*
 * Pins down the FE model block from the outside: where each table's bytes lie, what a bad index
 * does, and how user numbers become internal indexes. Typed accessors write the block and raw
 * bytes check it, so a layout change shows up even when reads and writes still agree. The find
 * functions fill both tables and lookup maps, which lets the last test wipe the maps and compare a
 * rebuild with the tables.
 */
#include "fem/fe_model.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "fem/fe_test_util.h"

namespace velor {
namespace {

using fetest::BareModel;

TEST(FeModelBlock, TablesSitAtTheirByteOffsetsLittleEndian) {
  BareModel b;
  unsigned char* p = b.m.bytes();
  b.m.elemNumber(2) = 0x1234;
  EXPECT_EQ(p[2], 0x34);
  EXPECT_EQ(p[3], 0x12);
  // Element records are 8 bytes from byte 256, so element 5 starts at 256 + 32 = 288 and position
  // 3 lands on 292.
  b.m.elemNode(3, 5) = 9;  // element 5, node position 3 = record byte 5
  EXPECT_EQ(p[256 + 4 * 8 + 4], 9);
  // One signed byte per direction: -3 is stored as 0xFD at 960 + 8 + 6 = 974.
  b.m.nodeDof(7, 2) = -3;
  EXPECT_EQ(p[960 + 8 + 6], 0xFD);
  b.m.nodeFlags(1) = 0x18;
  EXPECT_EQ(p[960 + 7], 0x18);
  b.m.bcNode(3) = 4;
  EXPECT_EQ(p[1856 + 2 * 7 + 6], 4);
  b.m.springNode(2, 1) = 6;
  EXPECT_EQ(p[2433], 6);
  b.m.nodeXYZ(2, 3) = 1.5f;  // 0x3FC00000
  const int off = 7404 + ((3 - 1) * 3 + 1) * 4;
  EXPECT_EQ(p[off], 0x00);
  EXPECT_EQ(p[off + 2], 0xC0);
  EXPECT_EQ(p[off + 3], 0x3F);
  b.m.geoProp(4, 1) = -2.0f;  // Iz of property 1: 0xC0000000
  EXPECT_EQ(p[10220 + 12 + 3], 0xC0);
  b.m.elemLoadValue(18, 32) = 1.0f;  // the very last element-load value
  EXPECT_EQ(p[21484 + (31 * 18 + 17) * 4 + 3], 0x3F);
  b.m.globalF(120) = 1.0f;
  EXPECT_EQ(p[24268 + 119 * 4 + 3], 0x3F);
  // Reading early values back last shows that the later writes to other tables did not overlap
  // them.
  EXPECT_FLOAT_EQ(b.m.nodeXYZ(2, 3), 1.5f);
  EXPECT_EQ(b.m.elemNumber(2), 0x1234);
}

TEST(FeModelBlock, OutOfRangeIndexesNeitherReadNorWrite) {
  BareModel b;
  std::vector<unsigned char> before(b.m.bytes(), b.m.bytes() + blk::kScratchEnd);
  b.m.elemNumber(0) = 7;
  b.m.elemNumber(65) = 7;
  // Unchecked, direction 9 of node 1 would fall on byte 968, which is direction 1 of node 2.
  b.m.nodeDof(9, 1) = 7;
  b.m.nodeXYZ(1, 65) = 7.0f;
  b.m.setNode(97) = 7;
  b.m.tie(27, 1) = 7;
  b.m.globalU(121) = 7.0f;
  std::vector<unsigned char> after(b.m.bytes(), b.m.bytes() + blk::kScratchEnd);
  EXPECT_EQ(before, after);
  EXPECT_EQ(b.m.nodeNumber(-1), 0);
  EXPECT_EQ(b.m.map(blk::MapKind::Nodepoint, 1001), 0);
}

TEST(FeModelBlock, FindOrAddCodesLimitsAndFirstMentionOrder) {
  struct Kind {
    int (*find)(Session&, int);
    int FeState::*result;
    int range, full;
  } kinds[] = {{findElement, &FeState::foundElem, 49, 50},
               {findGeoProperty, &FeState::foundGeo, 51, 52},
               {findMaterial, &FeState::foundMat, 53, 54},
               {findNodepoint, &FeState::foundNode, 55, 56}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.range);
    BareModel b;
    // The return value is only a status; the index arrives in the FeState field. Numbers 10, 5, 7
    // take indexes 1, 2, 3, unsorted.
    EXPECT_EQ(k.find(b.s, 10), 0);
    EXPECT_EQ(b.s.fe.*k.result, 1);
    EXPECT_EQ(k.find(b.s, 5), 0);
    EXPECT_EQ(k.find(b.s, 7), 0);
    EXPECT_EQ(b.s.fe.*k.result, 3);
    EXPECT_EQ(k.find(b.s, 5), 0);
    EXPECT_EQ(b.s.fe.*k.result, 2);
    EXPECT_EQ(k.find(b.s, 1000), 0);
    EXPECT_EQ(k.find(b.s, 1001), 1);
    EXPECT_EQ(k.find(b.s, 0), 1);
    EXPECT_EQ(b.errors(), (std::vector<int>{k.range, k.range}));
    // Resetting the count makes the next errors() check see only the table-full code.
    b.s.ctl.nErrors = 0;
    // Four entries exist already (10, 5, 7, 1000), and 60 more fill the table.
    for (int n = 100; n < 160; ++n) ASSERT_EQ(k.find(b.s, n), 0);  // 64 entries now
    EXPECT_EQ(k.find(b.s, 500), 1);
    EXPECT_EQ(b.errors(), std::vector<int>{k.full});
    EXPECT_EQ(k.find(b.s, 7), 0);  // a number already in the table still works
    EXPECT_EQ(b.s.fe.*k.result, 3);
    std::string why;
    EXPECT_TRUE(feModelConsistent(b.s, &why)) << why;
  }
}

TEST(FeModelBlock, RebuiltMapsMatchTheTables) {
  BareModel b;
  for (int n : {10, 5, 7}) findNodepoint(b.s, n);
  for (int n : {3, 900}) findElement(b.s, n);
  findMaterial(b.s, 2);
  findGeoProperty(b.s, 4);
  // A user-matrix element is entered after the elements, never as an
  // element index.
  b.s.fe.userCount() = 1;
  b.m.userNumber(1) = 44;
  // With the maps emptied, the lookups below can succeed only through the rebuild.
  b.m.clearMaps();
  rebuildLookupMaps(b.s);
  EXPECT_EQ(b.m.map(blk::MapKind::Nodepoint, 10), 1);
  EXPECT_EQ(b.m.map(blk::MapKind::Nodepoint, 7), 3);
  EXPECT_EQ(b.m.map(blk::MapKind::Element, 900), 2);
  EXPECT_EQ(b.m.map(blk::MapKind::Material, 2), 1);
  EXPECT_EQ(b.m.map(blk::MapKind::GeoProperty, 4), 1);
  EXPECT_EQ(b.m.map(blk::MapKind::Element, 44), blk::kUserMapBase + 1);
  EXPECT_EQ(findElement(b.s, 44), 1);
  EXPECT_EQ(b.errors(), std::vector<int>{err::kUserElementNumber});
  std::string why;
  EXPECT_TRUE(feModelConsistent(b.s, &why)) << why;
  // A stale map entry is caught.
  b.m.setMap(blk::MapKind::Nodepoint, 999, 2);
  // Index 2 holds node number 5, so the entry for 999 contradicts the table.
  EXPECT_FALSE(feModelConsistent(b.s, &why));
}

}  // namespace
}  // namespace velor
