/*
 * Round-trips a canvas through a PNG file on disk and checks how picture names are chosen. Each
 * test works in its own temporary folder, which is removed with its contents when the test ends.
 */
#include "graphics/png_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace velor {
namespace {

struct Folder {
  std::string dir;
  Folder() {
    dir = (std::filesystem::temp_directory_path() / "velor-png-XXXXXX").string();
    // mkdtemp fills in the X's within dir itself; on failure dir is emptied, and the tests must
    // stop there, since path() would then point into the root.
    if (!mkdtemp(dir.data())) dir.clear();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every colour at every place of a pair of pixels, on rows of an odd
// width (the last byte of a row holds one pixel).
TEST(PngExport, EveryColourComesBackFromTheFourBitFile) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  Canvas c(37, 5);
  c.setViewport(0, 0, c.width() - 1, c.height() - 1);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      // The odd step of 3 per row swaps the halves of a byte: colour 5 is at x = 5 in row 0, at x
      // = 2 in row 1.
      c.setColor((x + 3 * y) % 16);
      c.setPixel(x, y);
    }
  ASSERT_EQ(writeCanvasPng(c, f.path("a.png")), "");
  const std::string file = bytesOf(f.path("a.png"));
  // Signature (8), chunk length (4), type (4), width and height (8) put the depth at offset 24.
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(file.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<int>(file[24]), 4);  // bit depth
  EXPECT_EQ(static_cast<int>(file[25]), 3);  // palette colour
  Canvas back;
  ASSERT_TRUE(readCanvasPng(f.path("a.png"), back));
  ASSERT_EQ(back.width(), 37);
  ASSERT_EQ(back.height(), 5);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) EXPECT_EQ(back.pixel(x, y), (x + 3 * y) % 16) << x << "," << y;
}

TEST(PngExport, NeverReplacesAFileAndNamesTheNextFreeOne) {
  Folder f;
  ASSERT_FALSE(f.dir.empty());
  EXPECT_EQ(nextPictureName(f.dir), "velor001.png");
  std::ofstream(f.path("velor001.png")) << "mine";
  // Leaves a gap at 002, so the search must return the first free number, not one past the
  // highest.
  std::ofstream(f.path("velor003.png")) << "mine";
  EXPECT_EQ(nextPictureName(f.dir), "velor002.png");
  Canvas c;
  EXPECT_NE(writeCanvasPng(c, f.path("velor001.png")), "");
  EXPECT_EQ(bytesOf(f.path("velor001.png")), "mine");
  EXPECT_FALSE(std::filesystem::exists(f.path("velor001.png.part")));
  Canvas back;
  EXPECT_FALSE(readCanvasPng(f.path("velor001.png"), back));
}

}  // namespace
}  // namespace velor
