// Feeds arbitrary bytes to the three matrix-file readers, directly and
// through readfile: a file either is refused or reads as a matrix whose
// file, written again, reads back to the same bits; the library stays
// consistent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "core/test_harness.h"
#include "fem/model_reset.h"
#include "matrix/library.h"
#include "matrix/matrix_file_format.h"

namespace {

bool sameBits(const velor::mfile::MatrixImage& a, const velor::mfile::MatrixImage& b) {
  if (a.rows != b.rows || a.cols != b.cols || a.attr != b.attr || a.name != b.name) return false;
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor;
  if (size == 0) return 0;
  const mfile::Form forms[] = {mfile::Form::Binary, mfile::Form::NamedText, mfile::Form::ShortText};
  const mfile::Form form = forms[data[0] % 3];
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

  mfile::MatrixImage image;
  std::string why;
  if (mfile::decode(form, file, image, &why)) {
    if (image.rows < 1 || image.rows > 127 || image.cols < 1 || image.cols > 127 ||
        image.values.size() != static_cast<size_t>(image.rows * image.cols))
      __builtin_trap();
    mfile::MatrixImage again;
    if (!mfile::decode(form, mfile::encode(form, image), again, &why) || !sameBits(image, again)) __builtin_trap();
  }

  // The same bytes through the command, into an empty library.
  static testing::TestSession* t = nullptr;
  if (!t) t = new testing::TestSession;
  const char* names[] = {"F._mb", "F._mz", "F"};
  const char* commands[] = {"readfile F\n", "readfile F F._mz\n", "readfile/ F\n"};
  const int k = data[0] % 3;
  std::ofstream(t->path(names[k]), std::ios::binary | std::ios::trunc) << file;
  t->keys("");
  t->one(commands[k]);
  if (t->s.files.unit3 != nullptr || !libraryConsistent(t->s.lib)) __builtin_trap();
  std::remove(t->path(names[k]).c_str());
  resetVelor(t->s);
  return 0;
}
