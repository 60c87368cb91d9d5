#include "core/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace velor {
namespace {

// A print file that cannot take its text says so, even though its writes
// are buffered: the failure shows at the flush (or the close) at the latest.
TEST(PrintFile, FailuresAreKept) {
  PrintFile full;
  ASSERT_TRUE(full.open("/dev/full"));
  full.line(" a line for a full disk");
  EXPECT_EQ(full.failure(), 0);  // still in the buffer
  full.flush();
  EXPECT_EQ(full.failure(), ENOSPC);
  full.line(" and another");
  full.close();
  EXPECT_EQ(full.failure(), ENOSPC);  // the first failure is the one kept

  PrintFile folder;
  EXPECT_FALSE(folder.open(std::filesystem::temp_directory_path().string()));
  EXPECT_EQ(folder.failure(), EISDIR);
  EXPECT_EQ(folder.path(), std::filesystem::temp_directory_path().string());
}

}  // namespace
}  // namespace velor
