// Sixel encoding of a 16-colour index raster, for terminals that show
// pictures (the DEC graphics protocol: six pixel rows per band, a character
// per column of six, one pass per colour of the band).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/braille.h"

namespace velor {

struct SixelColour {
  uint8_t r = 0, g = 0, b = 0;
};

// Appends the complete device-control string (introducer, raster attributes
// with a 1:1 pixel aspect, the 16 colour registers, the bands, terminator)
// for rows y0..y0+h-1 of the raster, full width.  Colours are given to the
// terminal in percent, the form every sixel terminal reads.
void encodeSixel(const IndexRaster& raster, int y0, int h,
                 const std::array<SixelColour, 16>& palette, std::string& out);

// Does a primary device-attributes answer ("ESC [ ? 6 3 ; 1 ; 4 c") report
// sixel graphics (attribute 4)?  False for anything that is not such an answer.
bool da1ReportsSixel(const std::string& answer);

// What came back from the terminal after the device-attributes query and
// the status query sent behind it: the attributes answer, whether the
// status answer ("ESC [ 0 n") arrived, the first graphics-protocol answer
// ("ESC _ G ... ESC \", to a question sent before them), and every other
// byte (keys typed meanwhile, or garbage) in order.
struct TerminalReplies {
  std::string attributes;
  bool status = false;
  std::string graphics;
  std::string other;
};
TerminalReplies splitTerminalReplies(std::string_view bytes);
// True once the bytes hold the status answer: every terminal that answers
// queries answers that one, and after the attributes answer.
bool holdsStatusReply(std::string_view bytes);

}  // namespace velor
