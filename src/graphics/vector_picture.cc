/*
 * Plot drawing goes to the raster canvas and to a record of lines and texts at once, and that
 * record is later written out as an SVG and a PDF picture. The pen draws each call on the canvas
 * first, then stores it in absolute canvas pixels under its current layer and colour, with
 * polylines cut near the window. Restarting the pen empties the record and copies the canvas size
 * and window, so it belongs before the drawing it should hold. Both writers go through the record
 * layer by layer, clipped to the window, then add the canvas's text cells unclipped. Each file is
 * built under a temporary name and linked into place, and a failed PDF takes the SVG with it.
 */
#include "graphics/vector_picture.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>


namespace velor {

namespace {

// Indexed by the numeric value of PictureLayer, so the order must follow the enumerators. A name
// too few would still compile and leave a null pointer at the end.
constexpr std::array<const char*, kPictureLayers> kLayerClass = {
    "frame", "members", "groups", "nodes", "supports", "loads", "reactions", "deformed", "diagram", "labels", "axes",
    "current", "caption"};

// The text of a picture: a monospaced face whose cells match the canvas's
// 8 x 16 glyphs (baseline 12 pixels below the cell's top).
constexpr double kFontSize = 13.0, kBaseline = 12.0;

// The mask keeps any index within the 16 palette entries, so 17 gives entry 1. Seven characters
// and the terminating zero fill the buffer exactly.
std::string hexColour(int c) {
  const Rgb& rgb = kCanvasPalette[static_cast<size_t>(c & 15)];
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
  return buf;
}

// The runs of a line pattern from its first bit: on, off, on, ...
std::vector<int> dashRuns(uint16_t pattern) {
  std::vector<int> runs;
  // An empty list tells both writers to draw without dashes.
  if (pattern == 0xFFFF || pattern == 0) return runs;
  bool on = true;
  int run = 0;
  // Bits are read from the highest down, and the list must begin with an "on" run. 0xF0F0 gives 4
  // 4 4 4; 0x3FFF starts dark, so a run of length 0 is pushed first and the result is 0 2 14, then
  // a closing 0.
  for (int bit = 15; bit >= 0; --bit) {
    const bool lit = (pattern >> bit) & 1;
    if (lit == on) {
      ++run;
    } else {
      runs.push_back(run);
      on = lit;
      run = 1;
    }
  }
  runs.push_back(run);
  // SVG and cairo repeat the list end to end, so an odd count would swap lit and dark on every
  // second pass. 0xF00F gives 4 8 4 and becomes 4 8 4 0.
  if (runs.size() % 2) runs.push_back(0);  // ends lit: an empty gap keeps the rhythm
  return runs;
}

// Two decimals with the useless tail cut off: 13.00 becomes "13", 12.50 becomes "12.5". A tiny
// negative such as -0.001 prints as "-0.00", shrinks to "-0" and is returned as "0".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Escaping byte by byte after the conversion is sound because the bytes of a multi-byte UTF-8
// character are all above the ASCII range and cannot match a markup character.
std::string xmlText(std::string_view cp437) {
  std::string out;
  for (char ch : cp437ToUtf8(cp437)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// A run of text cells of one row in one pair of colours.
struct CellRun {
  // Row and column count from 1, as in the canvas's text grid; the writers subtract 1 to get
  // pixels.
  int row = 0, col = 0;
  std::string text;
  int fg = 7, bg = 0;
};
std::vector<CellRun> cellRuns(const Canvas& c) {
  std::vector<CellRun> runs;
  for (int r = 1; r <= c.textRows(); ++r) {
    CellRun run;
    auto flush = [&] {
      // Runs made of spaces alone are dropped. Resetting the run afterwards makes the next cell
      // start a new one.
      if (!run.text.empty() && run.text.find_first_not_of(' ') != std::string::npos) runs.push_back(run);
      run = CellRun{};
    };
    for (int k = 1; k <= c.textCols(); ++k) {
      const Cell* t = c.textCell(r, k);
      // A position without a cell ends the run, since a run stores only its first column and its
      // characters are taken to be adjacent.
      if (!t) {
        flush();
        continue;
      }
      // The old run is flushed before this character is added, so the character opens the next run
      // with its own colours and column.
      if (!run.text.empty() && (t->fg != run.fg || t->bg != run.bg)) flush();
      if (run.text.empty()) run = CellRun{r, k, "", t->fg, t->bg};
      run.text += static_cast<char>(t->ch);
    }
    flush();
  }
  return runs;
}

// Writes the bytes beside `path`, then links them in: whole or not at all,
// never over a file that is there.
std::string placeFile(const std::string& temp, const std::string& path) {
  // link() fails when the target name exists, where rename() would replace it. The temporary file
  // sits in the same directory because a hard link cannot cross file systems.
  if (link(temp.c_str(), path.c_str()) != 0) {
    // The reason is read before remove(), which may overwrite errno.
    const std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    return why;
  }
  // Both names now refer to the same file, so this takes away only the temporary name.
  std::remove(temp.c_str());
  return "";
}

std::string writeSvgFile(const std::string& text, const std::string& path) {
  const std::string temp = path + ".part";
  // The "x" makes the open fail if the temporary file already exists, so another writer's file is
  // left untouched.
  FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) return std::strerror(errno);
  // The three results are taken separately so that the file is closed even after a failed write.
  // Data is buffered, so a full disk may show only at the flush or the close.
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool flushed = std::fflush(f) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    std::remove(temp.c_str());
    return "the picture could not be written";
  }
  return placeFile(temp, path);
}

void cairoColour(cairo_t* cr, int c) {
  const Rgb& rgb = kCanvasPalette[static_cast<size_t>(c & 15)];
  cairo_set_source_rgb(cr, rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0);
}

std::string writePdfFile(const VectorPicture& p, const Canvas& c, const std::string& path) {
  const std::string temp = path + ".part";
  // Cairo opens the path itself and would overwrite a file of that name, so its presence is
  // checked beforehand.
  if (access(temp.c_str(), F_OK) == 0) return "a file " + temp + " is in the way";
  // The PDF surface measures in points, so one canvas pixel becomes one point. Cairo objects
  // remember their first error and ignore later calls, which is why the status is asked for only
  // once, at the end.
  cairo_surface_t* surface = cairo_pdf_surface_create(temp.c_str(), p.width, p.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_save(cr);
  // The window's corners are inclusive, hence the added 1: 0 to 639 is 640 wide.
  cairo_rectangle(cr, p.clipLeft, p.clipTop, p.clipRight - p.clipLeft + 1, p.clipBottom - p.clipTop + 1);
  cairo_clip(cr);
  // Paths and texts are visited once per layer, so higher layers are painted over lower ones
  // whatever the order of recording.
  for (int layer = 0; layer < kPictureLayers; ++layer) {
    for (const PicturePath& path : p.paths) {
      if (static_cast<int>(path.layer) != layer || path.points.empty()) continue;
      cairoColour(cr, path.colour);
      const std::vector<int> runs = dashRuns(path.pattern);
      std::vector<double> dashes(runs.begin(), runs.end());
      // The dash setting persists in the context, so it is set for every path; a count of 0 turns
      // dashing off.
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
      // Square caps lengthen each dash by half a pixel at both ends, which would close a one-pixel
      // gap. Dashed lines therefore use butt caps.
      cairo_set_line_cap(cr, runs.empty() ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
      // Half a pixel moves the line to pixel centres: a vertical line at x 10 is stroked at 10.5
      // and covers exactly 10 to 11.
      cairo_move_to(cr, path.points[0].x + 0.5, path.points[0].y + 0.5);
      // A zero-length segment with square caps leaves a dot one pixel wide.
      if (path.points.size() == 1) cairo_line_to(cr, path.points[0].x + 0.5, path.points[0].y + 0.5);
      for (size_t k = 1; k < path.points.size(); ++k) cairo_line_to(cr, path.points[k].x + 0.5, path.points[k].y + 0.5);
      cairo_stroke(cr);
    }
    for (const PictureText& t : p.texts) {
      if (static_cast<int>(t.layer) != layer) continue;
      cairoColour(cr, t.colour);
      cairo_move_to(cr, t.at.x, t.at.y + kBaseline);
      cairo_show_text(cr, cp437ToUtf8(t.text).c_str());
    }
  }
  // Lifts the window clip, since the text cells may lie outside it.
  cairo_restore(cr);
  for (const CellRun& run : cellRuns(c)) {
    const double x = (run.col - 1) * Canvas::kGlyphWidth, y = (run.row - 1) * Canvas::kGlyphHeight;
    if (run.bg != 0) {
      cairoColour(cr, run.bg);
      // The width counts code page 437 bytes, one a cell; the UTF-8 form may be longer.
      cairo_rectangle(cr, x, y, static_cast<double>(run.text.size()) * Canvas::kGlyphWidth, Canvas::kGlyphHeight);
      cairo_fill(cr);
    }
    cairoColour(cr, run.fg);
    cairo_move_to(cr, x, y + kBaseline);
    cairo_show_text(cr, cp437ToUtf8(run.text).c_str());
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the document, so the status is read after it and before the
  // surface is released.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The fonts cairo found through fontconfig are let go again: a picture
  // is written now and then, and the run should not carry their caches
  // (nor leave them for a leak checker to find at its end).
  cairo_debug_reset_static_data();
  // Cairo's caches refer to fontconfig objects, so they must be dropped first.
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) {
    std::remove(temp.c_str());
    return cairo_status_to_string(status);
  }
  return placeFile(temp, path);
}

}  // namespace

const char* pictureLayerClass(PictureLayer layer) { return kLayerClass[static_cast<size_t>(layer)]; }

void PlotPen::polyline(const std::vector<PicturePoint>& points) {
  if (points.empty()) return;
  // Converting a double outside the range of int is undefined, hence the clamp before the cast.
  c_.moveTo(static_cast<int>(std::clamp(std::trunc(points[0].x), -32768.0, 32768.0)),
            static_cast<int>(std::clamp(std::trunc(points[0].y), -32768.0, 32768.0)));
  if (points.size() == 1) c_.clippedLine(points[0].x, points[0].y, points[0].x, points[0].y);
  for (size_t k = 1; k < points.size(); ++k)
    c_.clippedLine(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y);
  // The record keeps what reaches the window: each segment cut (in double
  // precision, never bent) at a box a little larger than the viewport, the
  // polyline split where it leaves it and comes back.
  const double left = c_.viewLeft() - 16.0, right = c_.viewRight() + 16.0;
  const double top = c_.viewTop() - 16.0, bottom = c_.viewBottom() + 16.0;
  PicturePath path;
  path.layer = layer_;
  path.colour = static_cast<uint8_t>(c_.color());
  path.pattern = c_.linePattern();
  auto flush = [&] {
    if (!path.points.empty()) rec_.paths.push_back(path);
    path.points.clear();
  };
  auto absolute = [&](const PicturePoint& q) { return PicturePoint{q.x + c_.originX(), q.y + c_.originY()}; };
  // One point that is not finite keeps the whole polyline out of the record; the canvas calls have
  // already been made by then.
  for (const PicturePoint& q : points)
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
  if (points.size() == 1) {
    const PicturePoint q = absolute(points[0]);
    if (q.x >= left && q.x <= right && q.y >= top && q.y <= bottom) path.points.push_back(q);
    flush();
    return;
  }
  // Each segment is a + t(b - a), and t0..t1 is the part inside the box. With the right side at
  // 655, a level segment from x 0 to 1310 gets t1 = 655 / 1310 = 0.5 and is cut at 655.
  for (size_t k = 1; k < points.size(); ++k) {
    const PicturePoint a = absolute(points[k - 1]), b = absolute(points[k]);
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
    bool visible = true;
    for (int j = 0; j < 4 && visible; ++j) {
      // The segment runs parallel to this side: it is wholly inside or outside it, and dividing
      // would fail.
      if (p[j] == 0.0) {
        visible = q[j] >= 0.0;
        continue;
      }
      const double r = q[j] / p[j];
      // A negative p means the segment enters across this side and raises t0; a positive one means
      // it leaves and lowers t1. Nothing is left once t0 passes t1.
      if (p[j] < 0.0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
      visible = t0 <= t1;
    }
    if (!visible) {
      flush();
      continue;
    }
    const PicturePoint from{a.x + t0 * dx, a.y + t0 * dy}, to{a.x + t1 * dx, a.y + t1 * dy};
    if (t0 > 0.0) flush();
    // Joined segments share a point, so the start is stored only for a new piece.
    if (path.points.empty()) path.points.push_back(from);
    path.points.push_back(to);
    if (t1 < 1.0) flush();
  }
  flush();
}

void PlotPen::text(double x, double y, std::string_view s) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // Canvas and record use the same truncated position, so the text sits on the same pixel in both.
  const int left = static_cast<int>(std::clamp(std::trunc(x), -32768.0, 32768.0));
  const int top = static_cast<int>(std::clamp(std::trunc(y), -32768.0, 32768.0));
  for (size_t k = 0; k < s.size(); ++k)
    c_.drawGlyph(left + static_cast<int>(k) * Canvas::kGlyphWidth, top, static_cast<uint8_t>(s[k]));
  // Recorded whole even if it crosses the window's edge; the writers' clip cuts it.
  rec_.texts.push_back(PictureText{layer_, static_cast<uint8_t>(c_.color()),
                                   {static_cast<double>(left + c_.originX()), static_cast<double>(top + c_.originY())},
                                   std::string(s)});
}

// The window is copied here once, so a later viewport change needs another restart. The pen's
// layer stays as it was.
void PlotPen::restart() {
  rec_.clear();
  rec_.width = c_.width();
  rec_.height = c_.height();
  rec_.clipLeft = c_.viewLeft();
  rec_.clipTop = c_.viewTop();
  rec_.clipRight = c_.viewRight();
  rec_.clipBottom = c_.viewBottom();
}

std::string pictureSvg(const VectorPicture& p, const Canvas& c) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(p.width) + "\" height=\"" +
         std::to_string(p.height) + "\" viewBox=\"0 0 " + std::to_string(p.width) + " " + std::to_string(p.height) +
         "\">\n";
  out += "<defs><clipPath id=\"window\"><rect x=\"" + std::to_string(p.clipLeft) + "\" y=\"" +
         std::to_string(p.clipTop) + "\" width=\"" + std::to_string(p.clipRight - p.clipLeft + 1) + "\" height=\"" +
         std::to_string(p.clipBottom - p.clipTop + 1) + "\"/></clipPath></defs>\n";
  out += "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" + std::to_string(p.width) + "\" height=\"" +
         std::to_string(p.height) + "\" fill=\"#000000\"/>\n";
  const std::string font = "font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" + number(kFontSize) + "\"";
  // A group is written for every layer, even an empty one.
  for (int layer = 0; layer < kPictureLayers; ++layer) {
    out += std::string("<g class=\"") + kLayerClass[static_cast<size_t>(layer)] +
           "\" clip-path=\"url(#window)\" fill=\"none\" stroke-width=\"1\" " + font + ">\n";
    for (const PicturePath& path : p.paths) {
      if (static_cast<int>(path.layer) != layer || path.points.empty()) continue;
      const std::vector<int> runs = dashRuns(path.pattern);
      out += "<polyline stroke=\"" + hexColour(path.colour) + "\"";
      if (!runs.empty()) {
        out += " stroke-dasharray=\"";
        for (size_t k = 0; k < runs.size(); ++k) out += (k ? " " : "") + std::to_string(runs[k]);
        out += "\"";
      } else {
        // Only solid lines need the attribute, as butt is SVG's default cap.
        out += " stroke-linecap=\"square\"";
      }
      out += " points=\"";
      std::vector<PicturePoint> pts = path.points;
      // Doubling a lone point gives a zero-length line, which the square cap turns into a dot.
      if (pts.size() == 1) pts.push_back(pts[0]);
      for (size_t k = 0; k < pts.size(); ++k)
        out += (k ? " " : "") + number(pts[k].x + 0.5) + "," + number(pts[k].y + 0.5);
      out += "\"/>\n";
    }
    for (const PictureText& t : p.texts) {
      if (static_cast<int>(t.layer) != layer) continue;
      // The fill overrides the group's "none", and xml:space keeps repeated blanks so that columns
      // stay aligned.
      out += "<text x=\"" + number(t.at.x) + "\" y=\"" + number(t.at.y + kBaseline) + "\" fill=\"" +
             hexColour(t.colour) + "\" stroke=\"none\" xml:space=\"preserve\">" + xmlText(t.text) + "</text>\n";
    }
    out += "</g>\n";
  }
  // The menu row and the data panel, as on the screen.
  for (const char* cls : {"menu", "panel"}) {
    out += std::string("<g class=\"") + cls + "\" " + font + ">\n";
    for (const CellRun& run : cellRuns(c)) {
      // Row 1 goes to the menu group and all other rows to the panel group.
      if ((run.row == 1) != (std::string_view(cls) == "menu")) continue;
      const int x = (run.col - 1) * Canvas::kGlyphWidth, y = (run.row - 1) * Canvas::kGlyphHeight;
      if (run.bg != 0)
        out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(run.text.size() * Canvas::kGlyphWidth) + "\" height=\"" +
               std::to_string(Canvas::kGlyphHeight) + "\" fill=\"" + hexColour(run.bg) + "\"/>\n";
      out += "<text x=\"" + std::to_string(x) + "\" y=\"" + number(y + kBaseline) + "\" fill=\"" + hexColour(run.fg) +
             "\" xml:space=\"preserve\">" + xmlText(run.text) + "</text>\n";
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

std::string writeVectorPictures(const VectorPicture& p, const Canvas& c, const std::string& svgPath,
                                const std::string& pdfPath) {
  if (std::string why = writeSvgFile(pictureSvg(p, c), svgPath); !why.empty()) return why;
  // The SVG step fails if its target exists, so the file removed here is one this call created.
  if (std::string why = writePdfFile(p, c, pdfPath); !why.empty()) {
    // Both or neither: a picture that cannot be had whole is not left half.
    std::remove(svgPath.c_str());
    return why;
  }
  return "";
}

}  // namespace velor
