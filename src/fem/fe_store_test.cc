/*
 * Checks how the finite-element model block moves between slot 3 and an internal matrix in the
 * library. The tests set the session's initialised flag and command number by hand, then call
 * feModelSync: with the flag set it creates or loads the block, with it clear it parks the block
 * and frees slot 3. User matrices written into slot 3 in between show that the values come back
 * from the library and not from leftover memory.
 */
#include "fem/fe_store.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "fem/fe_test_util.h"

namespace velor {
namespace {

using fetest::BareModel;

struct StoreTest : ::testing::Test {
  BareModel b;
  Library& lib = b.s.lib;
  void SetUp() override {
    ASSERT_TRUE(b.openLibrary());
    b.s.ctl.cmdNumber = 71;  // nodepoint
  }
  // A user matrix in slot k, stored.
  int userMatrix(const char* name, int k, float value) {
    // createMatrix takes the name and size from these fields, so they are set first; 4 x 4 gives
    // the 16 values filled below.
    lib.argName[k] = MatName(name);
    lib.newRows = lib.newCols = 4;
    EXPECT_EQ(createMatrix(b.s, 3, k), 0);
    for (int p = 0; p < 16; ++p) lib.work[k][p] = value;
    EXPECT_EQ(storeOperand(b.s, k), 0);
    return lib.found[k];
  }
};

TEST_F(StoreTest, FirstOpenCreatesTheInternalMatrix) {
  userMatrix("A", 1, 1.0f);
  b.s.ctl.feInitialised = true;
  feModelSync(b.s);
  int m = b.s.fe.modelMatrix();
  // "A" took directory entry 1, so the model gets entry 2.
  ASSERT_EQ(m, 2);
  const MatEntry& e = lib.dir[m];
  EXPECT_EQ(e.name.str(), std::string(1, kMarker) + "FEM");
  EXPECT_EQ(e.rows, 98);
  EXPECT_EQ(e.cols, 64);
  // 98 x 64 = 6272 values in 49 records, that is 128 values per record.
  EXPECT_EQ(e.recCount, 49);
  EXPECT_EQ(e.slot, 3);
  EXPECT_EQ(e.lineStamp, 0);
  EXPECT_EQ(e.createdBy, 0u);  // the error menu's roll-back never removes it
  EXPECT_TRUE(b.s.ctl.feInitialised);
  EXPECT_EQ(lib.argName[3], MatName());  // operand 3 of the command untouched
  EXPECT_EQ(lib.found[3], -1);
  std::string why;
  EXPECT_TRUE(libraryConsistent(lib, &why)) << why;
}

TEST_F(StoreTest, ParkedBlockComesBackAfterSlot3WasUsed) {
  b.s.ctl.feInitialised = true;
  feModelSync(b.s);
  // Indices follow the order of first use, not the numbers: 10, 5, 7 become 1, 2, 3, so the map
  // gives 3 for node 7 and 0 for the unused number 1.
  for (int n : {10, 5, 7}) ASSERT_EQ(findNodepoint(b.s, n), 0);
  b.m.nodeXYZ(1, 3) = 2.5f;
  // A three-operand command parks the model and overwrites slot 3.
  b.s.ctl.feInitialised = false;
  b.s.ctl.cmdNumber = 11;
  feModelSync(b.s);
  EXPECT_EQ(lib.dir[b.s.fe.modelMatrix()].slot, 0);
  EXPECT_EQ(lib.slot[3].mat, 0);
  userMatrix("C", 3, 9.0f);
  EXPECT_FLOAT_EQ(lib.work[3][0], 9.0f);
  // The next finite-element command loads it again with its maps.
  b.s.ctl.cmdNumber = 71;
  b.s.ctl.feInitialised = true;
  feModelSync(b.s);
  EXPECT_EQ(b.m.nodeNumber(1), 10);
  EXPECT_FLOAT_EQ(b.m.nodeXYZ(1, 3), 2.5f);
  EXPECT_EQ(b.m.map(blk::MapKind::Nodepoint, 7), 3);
  EXPECT_EQ(b.m.map(blk::MapKind::Nodepoint, 1), 0);
  std::string why;
  EXPECT_TRUE(feModelConsistent(b.s, &why)) << why;
}

TEST_F(StoreTest, RequireReopensWhenSomethingElseTookSlot3) {
  b.s.ctl.feInitialised = true;
  feModelSync(b.s);
  ASSERT_EQ(findNodepoint(b.s, 3), 0);
  ASSERT_EQ(saveFeModel(b.s), 0);  // parked while the flag stays set
  userMatrix("X", 3, 4.0f);
  // The flag is still set, so it alone cannot tell that the block has left slot 3; the slot's
  // occupant has to be checked.
  ASSERT_EQ(requireFeModel(b.s), 0);
  EXPECT_EQ(b.m.nodeNumber(1), 3);
  EXPECT_EQ(lib.slot[3].mat, b.s.fe.modelMatrix());
  // A second park without the block in slot 3 keeps the library copy.
  saveFeModel(b.s);
  userMatrix("Y", 3, 5.0f);
  // Slot 3 holds Y now; saving it as the model would replace node number 3 with Y's values.
  saveFeModel(b.s);
  ASSERT_EQ(requireFeModel(b.s), 0);
  EXPECT_EQ(b.m.nodeNumber(1), 3);
}

TEST_F(StoreTest, NothingHappensBeforeTheFirstFiniteElementCommand) {
  b.s.ctl.cmdNumber = 11;
  b.s.ctl.feInitialised = false;
  feModelSync(b.s);
  EXPECT_EQ(lib.matCount, 0);
  EXPECT_EQ(b.s.fe.modelMatrix(), 0);
}

TEST_F(StoreTest, FailedCreationLeavesTheFlagClear) {
  // Fills the directory, so no entry is left for the model's matrix.
  for (int i = 1; i <= kMaxMatrices; ++i) {
    lib.argName[1] = MatName("M" + std::to_string(i));
    lib.newRows = lib.newCols = 1;
    ASSERT_EQ(createMatrix(b.s, 3, 1), 0);
  }
  b.s.ctl.feInitialised = true;
  feModelSync(b.s);
  EXPECT_FALSE(b.s.ctl.feInitialised);
  EXPECT_EQ(b.errors(), std::vector<int>{28});
  EXPECT_EQ(requireFeModel(b.s), 1);
}

TEST_F(StoreTest, AdoptedBlockKeepsItsValues) {
  b.s.fe.nodeCount() = 1;
  b.m.nodeNumber(1) = 42;
  b.m.nodeDefCount(1) = 1;
  ASSERT_EQ(adoptFeModelBlock(b.s), 0);
  EXPECT_FALSE(b.s.ctl.feInitialised);
  b.m.nodeNumber(1) = 0;  // slot 3's array is free again
  b.s.ctl.feInitialised = true;
  feModelSync(b.s);
  EXPECT_EQ(b.m.nodeNumber(1), 42);
  EXPECT_EQ(b.s.fe.nodeCount(), 1);
  // The test never writes this map entry; it has to be derived from the node numbers.
  EXPECT_EQ(b.m.map(blk::MapKind::Nodepoint, 42), 1);
}

}  // namespace
}  // namespace velor
