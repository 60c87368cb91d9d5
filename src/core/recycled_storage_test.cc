#include "core/recycled_storage.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace velor {
namespace {

struct Big : RecycledStorage<Big> {
  std::array<char, 4096> bytes{};
  virtual ~Big() = default;
};
struct Bigger : Big {
  std::array<char, 16> more{};
};

TEST(RecycledStorage, TheNextObjectTakesTheLastOnesStorage) {
  void* first = nullptr;
  {
    auto a = std::make_unique<Big>();
    first = a.get();
    a->bytes[7] = 'x';
  }
  auto b = std::make_unique<Big>();
  EXPECT_EQ(b.get(), first);
  // Its members still start from their declarations.
  EXPECT_EQ(b->bytes[7], 0);
  // While it lives, another one gets fresh storage.
  auto c = std::make_unique<Big>();
  EXPECT_NE(c.get(), first);
}

TEST(RecycledStorage, ADerivedObjectNeitherTakesNorLeavesIt) {
  void* kept = nullptr;
  {
    auto keep = std::make_unique<Big>();
    kept = keep.get();
  }
  std::unique_ptr<Big> d = std::make_unique<Bigger>();
  EXPECT_NE(d.get(), kept);
  d.reset();  // deleted through the base: its size tells it apart
  auto b = std::make_unique<Big>();
  EXPECT_EQ(b.get(), kept);
}

}  // namespace
}  // namespace velor
