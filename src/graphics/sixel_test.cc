#include "graphics/sixel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velor {
namespace {

// A small decoder of the sixel stream, independent of the encoder: it
// follows the protocol (DCS ... q, raster attributes, colour introducers,
// repeat, graphics carriage return and new line, ST) and paints colour
// register numbers, so the result compares with the index raster exactly.
struct Decoded {
  int width = -1, height = -1;       // from the raster attributes
  std::vector<int> px;               // register per pixel, -1 never painted
  std::array<SixelColour, 16> regs{};
  bool terminated = false;
  std::string error;
};

Decoded decodeSixel(const std::string& s) {
  Decoded d;
  size_t i = 0;
  auto number = [&](int& v) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return true;
  };
  if (s.compare(0, 2, "\x1bP") != 0) { d.error = "no DCS"; return d; }
  i = 2;
  while (i < s.size() && s[i] != 'q') ++i;
  if (i == s.size()) { d.error = "no q"; return d; }
  ++i;
  int x = 0, y = 0, colour = 0;
  auto paint = [&](int bits, int count) {
    for (int n = 0; n < count; ++n, ++x)
      for (int k = 0; k < 6; ++k)
        if (bits & (1 << k)) {
          int py = y + k;
          if (x >= d.width || py >= d.height || x < 0) { d.error = "paint outside"; return; }
          d.px[static_cast<size_t>(py) * d.width + x] = colour;
        }
  };
  while (i < s.size() && d.error.empty()) {
    char ch = s[i];
    if (ch == '\x1b') {
      d.terminated = i + 1 < s.size() && s[i + 1] == '\\' && i + 2 == s.size();
      if (!d.terminated) d.error = "bad terminator";
      break;
    }
    if (ch == '"') {
      ++i;
      int pan, pad;
      if (!number(pan) || s[i++] != ';' || !number(pad) || s[i++] != ';' || !number(d.width) ||
          s[i++] != ';' || !number(d.height)) { d.error = "bad raster attributes"; break; }
      if (pan != 1 || pad != 1) d.error = "aspect not 1:1";
      d.px.assign(static_cast<size_t>(d.width) * d.height, -1);
    } else if (ch == '#') {
      ++i;
      int reg;
      if (!number(reg) || reg > 15) { d.error = "bad register"; break; }
      colour = reg;
      if (i < s.size() && s[i] == ';') {
        ++i;
        int kind, r, g, b;
        if (!number(kind) || kind != 2 || s[i++] != ';' || !number(r) || s[i++] != ';' || !number(g) ||
            s[i++] != ';' || !number(b)) { d.error = "bad colour"; break; }
        d.regs[reg] = SixelColour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
      }
    } else if (ch == '!') {
      ++i;
      int count;
      if (!number(count) || i >= s.size() || s[i] < '?' || s[i] > '~') { d.error = "bad repeat"; break; }
      paint(s[i++] - '?', count);
    } else if (ch == '$') {
      ++i;
      x = 0;
    } else if (ch == '-') {
      ++i;
      x = 0;
      y += 6;
    } else if (ch >= '?' && ch <= '~') {
      ++i;
      paint(ch - '?', 1);
    } else {
      d.error = std::string("unexpected byte ") + std::to_string(static_cast<int>(ch));
    }
  }
  return d;
}

std::array<SixelColour, 16> testPalette() {
  std::array<SixelColour, 16> p{};
  for (int c = 0; c < 16; ++c) p[c] = SixelColour{static_cast<uint8_t>(c * 17), static_cast<uint8_t>(255 - c * 17), 0x55};
  return p;
}

void expectRoundTrip(const std::vector<uint8_t>& px, int w, int h, int y0, int rows) {
  std::string out;
  encodeSixel(IndexRaster{px.data(), w, h, w}, y0, rows, testPalette(), out);
  Decoded d = decodeSixel(out);
  ASSERT_EQ(d.error, "");
  EXPECT_TRUE(d.terminated);
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(d.px[static_cast<size_t>(y) * w + x], px[static_cast<size_t>(y0 + y) * w + x])
          << "pixel " << x << "," << y;
  // Registers in percent, rounded: 0x55 is 33 %, 255 is 100 %.
  EXPECT_EQ(d.regs[0].r, 0);
  EXPECT_EQ(d.regs[0].g, 100);
  EXPECT_EQ(d.regs[0].b, 33);
  EXPECT_EQ(d.regs[15].r, 100);
}

TEST(Sixel, RandomPictureDecodesBackToTheRaster) {
  // Full 640 x 480 with random runs of colours, so that runs, repeats and
  // every colour of every band occur.
  const int w = 640, h = 480;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  std::mt19937 rng(16);
  for (size_t k = 0; k < px.size();) {
    uint8_t c = static_cast<uint8_t>(rng() % 16);
    size_t run = 1 + rng() % 9;
    for (size_t n = 0; n < run && k < px.size(); ++n) px[k++] = c;
  }
  expectRoundTrip(px, w, h, 0, h);
}

TEST(Sixel, PartialBandsAndWindowsOfRows) {
  // A height that is not a multiple of six, and a window of rows starting
  // inside the picture (the rows a redraw sends).
  const int w = 13, h = 17;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x * 3 + y * 5) % 16);
  expectRoundTrip(px, w, h, 0, h);
  expectRoundTrip(px, w, h, 5, 7);
  expectRoundTrip(px, w, h, 16, 1);
}

TEST(Sixel, LongRunsUseTheRepeatIntroducer) {
  const int w = 640, h = 6;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, 1);
  std::string out;
  encodeSixel(IndexRaster{px.data(), w, h, w}, 0, h, testPalette(), out);
  EXPECT_NE(out.find("#1!640~"), std::string::npos);
  EXPECT_LT(out.size(), 300u);
}

TEST(Sixel, DeviceAttributesAnswers) {
  struct Case { const char* answer; bool sixel; };
  const Case cases[] = {
      {"\x1b[?63;1;2;3;4;6;9;15;22c", true},  // a VT340-class answer
      {"\x1b[?62;4c", true},
      {"\x1b[?65;1;9c", false},                // no sixel
      {"\x1b[?1;2c", false},                   // VT100 with options
      {"\x1b[?1;4c", false},                   // a VT100 option bit, not sixel
      {"\x1b[?63;14c", false},
      {"\x1b[?63;1;4", false},                 // cut short
      {"\x1b[?63;;4c", false},                 // empty parameter
      {"\x1b[?63;4cx", false},
      {"garbage", false},
      {"", false},
      {"\x1b[?99999999999;4c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(da1ReportsSixel(c.answer), c.sixel) << c.answer + 1;
}

TEST(Sixel, RepliesAreTakenApartFromTypedKeys) {
  struct Case {
    std::string bytes;
    std::string attributes;
    bool status;
    std::string other;
  };
  const Case cases[] = {
      {"\x1b[?63;1;4c\x1b[0n", "\x1b[?63;1;4c", true, ""},
      {"x\x1b[?62;9c\x1b[0ny", "\x1b[?62;9c", true, "xy"},   // keys typed around the answers
      {"\x1b[0n", "", true, ""},                               // no attributes answer
      {"\x1b[A\x1b[?1;2c", "\x1b[?1;2c", false, "\x1b[A"},     // an arrow key stays a key
      {"\x1b[?63;4", "", false, "\x1b[?63;4"},                  // cut short: not an answer
      {"\x1b[?\x01garbage", "", false, "\x1b[?\x01garbage"},
  };
  for (const auto& c : cases) {
    TerminalReplies r = splitTerminalReplies(c.bytes);
    EXPECT_EQ(r.attributes, c.attributes) << c.bytes.substr(1);
    EXPECT_EQ(r.status, c.status) << c.bytes.substr(1);
    EXPECT_EQ(r.other, c.other) << c.bytes.substr(1);
  }
  EXPECT_FALSE(holdsStatusReply("\x1b[?63;4c"));
  EXPECT_TRUE(holdsStatusReply("\x1b[?63;4c\x1b[0n"));
}

}  // namespace
}  // namespace velor
