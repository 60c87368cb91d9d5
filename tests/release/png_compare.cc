// Compares two PNG pictures pixel for pixel in true colour (exit 0 the same, 1 different, 2 unreadable).
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct Picture {
  png_uint_32 width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Decodes any PNG to 8-bit RGB, so that two files with the same pixels and
// other palettes, filters or compression compare equal.
bool load(const char* path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "png_compare: %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_compare: %s: %s\n", path, image.message);
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_compare ACTUAL.png EXPECTED.png\n");
    return 2;
  }
  Picture a, e;
  if (!load(argv[1], a) || !load(argv[2], e)) return 2;
  if (a.width != e.width || a.height != e.height) {
    std::fprintf(stderr, "png_compare: %s is %u x %u, %s is %u x %u\n", argv[1], a.width, a.height, argv[2],
                 e.width, e.height);
    return 1;
  }
  long differ = 0;
  png_uint_32 fx = 0, fy = 0;
  for (png_uint_32 y = 0; y < a.height; ++y)
    for (png_uint_32 x = 0; x < a.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
      if (a.rgb[at] != e.rgb[at] || a.rgb[at + 1] != e.rgb[at + 1] || a.rgb[at + 2] != e.rgb[at + 2]) {
        if (differ++ == 0) fx = x, fy = y;
      }
    }
  if (differ) {
    std::fprintf(stderr, "png_compare: %ld of %u x %u pixels differ, the first at (%u,%u)\n", differ, a.width,
                 a.height, fx, fy);
    return 1;
  }
  return 0;
}
