// The layers have a direction: the interpreter core, the matrix file
// commands and the review viewer reach the FE model and the plot view only
// through the command table (UpperLayerCalls), never by their headers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/command_table.h"

namespace velor {
namespace {

std::vector<std::string> includesOf(const std::string& rel) {
  std::ifstream in(std::string(VELOR_SOURCE_DIR) + "/" + rel);
  EXPECT_TRUE(in.good()) << rel;
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("#include \"", 0) == 0) out.push_back(line.substr(10, line.find('"', 10) - 10));
  return out;
}

TEST(Layers, LowerModulesIncludeNothingAboveThem) {
  struct Case {
    const char* file;
    std::vector<std::string> above;
  } cases[] = {
      {"src/core/main_loop.cc", {"fem/", "plot/"}},
      {"src/core/reader.cc", {"fem/", "plot/"}},
      {"src/core/statement.cc", {"fem/", "plot/"}},
      {"src/matrix/matrix_files.cc", {"fem/", "plot/"}},
      {"src/tools/review.cc", {"fem/", "plot/"}},
  };
  for (const Case& c : cases)
    for (const std::string& inc : includesOf(c.file))
      for (const std::string& layer : c.above) EXPECT_NE(inc.rfind(layer, 0), 0u) << c.file << " includes " << inc;
}

TEST(Layers, EveryUpwardCallIsFilledIn) {
  EXPECT_NE(kUpperLayers.syncFeModel, nullptr);
  EXPECT_NE(kUpperLayers.locateFeModel, nullptr);
  EXPECT_NE(kUpperLayers.resetModel, nullptr);
  EXPECT_NE(kUpperLayers.errorMenu, nullptr);
  EXPECT_NE(kUpperLayers.tellCommandOutput, nullptr);
}

}  // namespace
}  // namespace velor
