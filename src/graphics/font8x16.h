// The 8x16 code-page-437 bitmap font of the plot canvas: 16 rows per glyph,
// bit 7 of each row byte is the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace velor {

extern const std::array<std::array<uint8_t, 16>, 256> kFont8x16;

}  // namespace velor
