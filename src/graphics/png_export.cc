#include "graphics/png_export.h"

#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace velor {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string nextPictureStem(const std::string& dir) {
  for (int k = 1; k <= 999; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "velor%03d", k);
    const std::string stem = dir + "/" + name;
    if (!exists(stem + ".png") && !exists(stem + ".svg") && !exists(stem + ".pdf")) return name;
  }
  return "";
}

std::string nextPictureName(const std::string& dir) {
  const std::string stem = nextPictureStem(dir);
  return stem.empty() ? "" : stem + ".png";
}

namespace {

// libpng's output and input through a byte string instead of a file.
void appendToString(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void flushNothing(png_structp) {}
struct ByteSource {
  std::string_view bytes;
  size_t at = 0;
};
void readFromBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* src = static_cast<ByteSource*>(png_get_io_ptr(png));
  if (src->bytes.size() - src->at < n) png_error(png, "the picture ends early");
  std::memcpy(data, src->bytes.data() + src->at, n);
  src->at += n;
}

}  // namespace

std::string encodeCanvasPng(const Canvas& canvas, std::string& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return "out of memory";
  }
  std::vector<png_bytep> rows(static_cast<size_t>(canvas.height()));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return "the picture could not be written";
  }
  png_set_write_fn(png, &out, appendToString, flushNothing);
  // Pixels change colour along a line, so the row filters only cost time;
  // the picture is long runs of one colour, which run-length matching
  // packs nearly as small as the full search, in a fraction of its time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  // Two pixels a byte (16 colours): half the bytes to compress.
  png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()), static_cast<png_uint_32>(canvas.height()), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {kCanvasPalette[i].r, kCanvasPalette[i].g, kCanvasPalette[i].b};
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  png_set_packing(png);
  for (int y = 0; y < canvas.height(); ++y) rows[y] = const_cast<png_bytep>(canvas.row(y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

std::string writeCanvasPng(const Canvas& canvas, const std::string& path) {
  std::string bytes;
  if (std::string why = encodeCanvasPng(canvas, bytes); !why.empty()) return why;
  const std::string temp = path + ".part";
  File f(std::fopen(temp.c_str(), "wbx"));
  if (!f) return std::strerror(errno);
  // Flushed and closed with their errors seen, but not forced to the disk:
  // a picture can be written again, and waiting for the disk would cost
  // more than making it.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  const bool flushed = std::fflush(f.get()) == 0;
  const bool closed = std::fclose(f.release()) == 0;
  if (!written || !flushed || !closed) {
    std::remove(temp.c_str());
    return "the picture could not be written";
  }
  // A link never replaces a file that appeared meanwhile.
  if (link(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    return why;
  }
  std::remove(temp.c_str());
  return "";
}

bool readCanvasPng(const std::string& path, Canvas& out) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    bytes.append(buf, n);
    if (bytes.size() > (64u << 20)) return false;
  }
  return decodeCanvasPng(bytes, out);
}

bool decodeCanvasPng(std::string_view bytes, Canvas& out) {
  ByteSource source{bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, readFromBytes);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || (depth != 4 && depth != 8) || w == 0 || h == 0 ||
      w > 4096 || h > 4096) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Pictures of two pixels a byte come back one pixel a byte.
  png_set_packing(png);
  png_read_update_info(png, info);
  pixels.resize(static_cast<size_t>(w) * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  Canvas c(static_cast<int>(w), static_cast<int>(h));
  c.setViewport(0, 0, c.width() - 1, c.height() - 1);
  for (png_uint_32 y = 0; y < h; ++y)
    for (png_uint_32 x = 0; x < w; ++x) {
      c.setColor(pixels[static_cast<size_t>(y) * w + x] & 15);
      c.setPixel(static_cast<int>(x), static_cast<int>(y));
    }
  out = std::move(c);
  return true;
}

}  // namespace velor
