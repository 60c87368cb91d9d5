// Feeds arbitrary bytes to the three matrix-file readers, directly and
// through readfile in a whole run: a file either is refused or reads as a
// matrix whose file, written again, reads back to the same bits; the run
// closes the file unit and leaves the library consistent.  The first byte
// chooses the form, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/session.h"
#include "matrix/matrix_file_format.h"
#include "support/checks.h"
#include "support/whole_run.h"

namespace {

bool sameBits(const velor::mfile::MatrixImage& a, const velor::mfile::MatrixImage& b) {
  if (a.rows != b.rows || a.cols != b.cols || a.attr != b.attr || a.name != b.name) return false;
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  if (size == 0) return 0;
  const mfile::Form forms[] = {mfile::Form::Binary, mfile::Form::NamedText, mfile::Form::ShortText};
  const int k = data[0] % 3;
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

  mfile::MatrixImage image;
  std::string why;
  if (mfile::decode(forms[k], file, image, &why)) {
    require(image.rows >= 1 && image.rows <= 127 && image.cols >= 1 && image.cols <= 127 &&
                image.values.size() == static_cast<size_t>(image.rows * image.cols),
            "accepted matrix file of an impossible size");
    mfile::MatrixImage again;
    require(mfile::decode(forms[k], mfile::encode(forms[k], image), again, &why) && sameBits(image, again),
            "matrix file does not read back to the same bits");
  }

  // The same bytes through the command, into an empty library.
  const char* names[] = {"F._mb", "F._mz", "F"};
  const char* commands[] = {"readfile F\nprint F\n", "readfile F F._mz\nprint F\n", "readfile/ F\nprint F\n"};
  RunInput run;
  run.commandFile = commands[k];
  run.files.emplace_back(names[k], file);
  run.keys = "q\n";
  runWhole(run, [](Session& s) {
    require(s.files.unit3 == nullptr, "the matrix file stayed open");
    requireLibraryConsistent(s);
  });
  return 0;
}
