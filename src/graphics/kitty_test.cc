/*
 * Pins the exact bytes of the kitty commands, since a terminal acts on them literally, and checks
 * how a picture is sized in cells. The chunk test takes the output apart again and compares the
 * joined payloads with base64 of the input, so lost, repeated or reordered data would show.
 */
#include "graphics/kitty.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/plot_display_kitty.h"

namespace velor {
namespace {

TEST(Kitty, Base64OfTheStandardVectors) {
  // The last case has bytes above 0x7F, which would show sign extension, and a zero byte, hence
  // the explicit length.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [in, expected] : cases) EXPECT_EQ(base64(in), expected) << in;
}

TEST(Kitty, APictureGoesInChunksOfAtMost4096WithMoreMarkedOnAllButTheLast) {
  const std::string png(7000, 'x');  // 9336 base64 characters: three chunks
  std::string out;
  appendKittyPng(png, 2, 0, 0, out);
  std::vector<std::string> commands;
  for (size_t at = 0; at < out.size();) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << at;
    const size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    commands.push_back(out.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  ASSERT_EQ(commands.size(), 3u);
  // Only the first command carries the picture's keys; the later ones start directly with m.
  EXPECT_EQ(commands[0].substr(0, commands[0].find(';')), "a=T,f=100,t=d,q=2,C=1,i=2,m=1");
  EXPECT_EQ(commands[1].substr(0, 4), "m=1;");
  EXPECT_EQ(commands[2].substr(0, 4), "m=0;");
  std::string data;
  for (const auto& c : commands) {
    const std::string payload = c.substr(c.find(';') + 1);
    EXPECT_LE(payload.size(), 4096u);
    data += payload;
  }
  EXPECT_EQ(data, base64(png));
  out.clear();
  appendKittyPng("ab", 1, 40, 20, out);
  EXPECT_EQ(out, "\x1b_Ga=T,f=100,t=d,q=2,C=1,i=1,c=40,r=20,m=0;YWI=\x1b\\");
  out.clear();
  appendKittyDelete(1, out);
  EXPECT_EQ(out, "\x1b_Ga=d,d=I,q=2,i=1\x1b\\");
}

TEST(Kitty, OnlyTheOkOfOurQuestionCounts) {
  EXPECT_EQ(kittyQuery(), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\");
  EXPECT_TRUE(kittyAnswerOk("\x1b_Gi=31;OK\x1b\\"));
  EXPECT_TRUE(kittyAnswerOk("\x1b_Gi=31;OK\x07"));
  EXPECT_FALSE(kittyAnswerOk(""));
  EXPECT_FALSE(kittyAnswerOk("\x1b_Gi=31;EINVAL:bad\x1b\\"));
  // Id 3 is a prefix of 31, so this shows that the whole id is compared.
  EXPECT_FALSE(kittyAnswerOk("\x1b_Gi=3;OK\x1b\\"));
  EXPECT_FALSE(kittyAnswerOk("\x1b_Gi=31;OKAY\x1b\\"));
}

// A cols of 0 matches what appendKittyPng takes as no scaling.
TEST(Kitty, APictureTooLargeForTheTerminalShrinksWithItsAspect) {
  // Fits (800 x 600 pixels): its own size.
  EXPECT_EQ(kittyCellsFor(640, 480, 80, 30, 800, 600).cols, 0);
  // Pixel size not told: its own size.
  EXPECT_EQ(kittyCellsFor(640, 480, 80, 24, 0, 0).cols, 0);
  // 80 x 24 cells of 8 x 16 pixels (640 x 384): height rules, f = 0.8,
  // 512 x 384 pixels = 64 x 24 cells.
  const KittyCells k = kittyCellsFor(640, 480, 80, 24, 640, 384);
  EXPECT_EQ(k.cols, 64);
  EXPECT_EQ(k.rows, 24);
}

}  // namespace
}  // namespace velor
