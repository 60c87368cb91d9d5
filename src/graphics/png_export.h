// Writing the plot canvas as a PNG picture (a 4-bit palette of the 16
// colours of the canvas) and finding the next free velorNNN.png.
#pragma once

#include <string>
#include <string_view>

#include "graphics/canvas.h"

namespace velor {

// Writes the canvas to `path`; an empty string when done, else the reason.
// The file appears whole or not at all (written beside it, then renamed
// without replacing).
std::string writeCanvasPng(const Canvas& canvas, const std::string& path);

// The canvas as the bytes of such a PNG picture in out; an empty string
// when done, else the reason.
std::string encodeCanvasPng(const Canvas& canvas, std::string& out);

// The first of velor001 .. velor999 for which `dir` holds none of the
// pictures (.png, .svg, .pdf), so that every picture of the view, raster or
// vector, takes the next number; empty when all are taken.
std::string nextPictureStem(const std::string& dir);
// The same as a PNG name: velorNNN.png.
std::string nextPictureName(const std::string& dir);

// Reads a PNG written by writeCanvasPng (or an 8-bit palette one) back into
// colour indexes (for tests and the picture comparison); false when it is
// not such a file.
bool readCanvasPng(const std::string& path, Canvas& out);
// The same from the bytes of the picture.
bool decodeCanvasPng(std::string_view bytes, Canvas& out);

}  // namespace velor
