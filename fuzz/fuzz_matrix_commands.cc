// Drives random sequences of the matrix commands over random small
// matrices: every command runs through the real reader and dispatch (error
// menus included), and after each one the library must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/test_harness.h"

namespace {

// Takes bytes from the input; zeros once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

constexpr const char* kNames[] = {"A", "B", "C", "D", "E", "Pa", "Paa", "Pab"};

// Command templates: %N a matrix name, %I a small integer, %R a real,
// %P a block prefix.
constexpr const char* kCommands[] = {
    "print %N",
    "print/e %N %I %I %I %I",
    "print %N %I %I",
    "add %N %N %N",
    "sub %N %N %N",
    "mult %N %N %N",
    "transpose %N",
    "transpose %N %N",
    "zero %N",
    "unit %N %R",
    "scale %N %R",
    "scale %N %N %R",
    "scale/row %N %I %R",
    "scale/col %N %N %I %R",
    "duplicate %N %N",
    "addsm %N %N %I %I",
    "rmvsm %N %N %I %I %I %I",
    "copysm %N %N",
    "stosm %N %N %I %I",
    "addsm/m %N %N",
    "rmvsm/m %N %N",
    "copysm/m %N %N",
    "stosm/m %N %N",
    "mask %I %I %I",
    "mask/row %I %I",
    "mask/col %I",
    "partition %N %P(%I,%I|%I)",
    "partition %N %P(%I|%I,%I,%I)",
    "partition %N %P(%I %I)",
    "rename %N %N",
    "delete %N %N",
    "delete/s %N",
    "delete/n %N",
    "population",
    "census",
    "census %N %N",
    "reciprocal %N",
    "frequency %N %N",
    "normalize %N %R",
    "normalize/dof %N %I %R",
    "normalize/mass %N %N %N",
    "normalize/mass %N %N",
    "symmetrych %N",
    "read %N\n %I %I %R %R\n %I %I %R\nend",
    "read/c %N\n %I %I %R %R\n %I\nend",
    "read %N\n %I %I %R\npopulation",
    "define %N (%I,%I) %R",
};

std::string expand(const char* pattern, Bytes& in) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    const uint8_t b = in.next();
    char buf[32];
    switch (*p) {
      case 'N': out += kNames[b % std::size(kNames)]; break;
      case 'P': out += kNames[b % 5]; break;
      case 'I': out += std::to_string(static_cast<int>(b % 11) - 2); break;
      case 'R':
        std::snprintf(buf, sizeof buf, "%.2f", (static_cast<int>(b % 17) - 8) * 0.75);
        out += buf;
        break;
      default: out += *p; break;
    }
  }
  return out;
}

// A fresh matrix of the given size with values from the input.
void put(velor::Session& s, const char* name, int rows, int cols, Bytes& in) {
  velor::Library& lib = s.lib;
  lib.argName[3] = velor::MatName(name);
  lib.newRows = rows;
  lib.newCols = cols;
  if (velor::createMatrix(s, 3, 3) != 0) return;
  for (int p = 0; p < rows * cols; ++p) lib.work[3][p] = static_cast<float>(static_cast<int>(in.next() % 9) - 4);
  velor::storeOperand(s, 3);
  velor::releaseSlot(lib, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velor::testing::TestSession* t = nullptr;
  if (!t) t = new velor::testing::TestSession;
  velor::Session& s = t->s;
  while (s.lib.matCount > 0) velor::deleteMatrix(s, s.lib.matCount);
  for (int k = 1; k <= 4; ++k) velor::releaseSlot(s.lib, k);

  Bytes in(data, size);
  for (int k = 0; k < 5; ++k) put(s, kNames[k], 1 + in.next() % 4, 1 + in.next() % 4, in);
  for (int n = 0; n < 24 && !in.done(); ++n) {
    const std::string command = expand(kCommands[in.next() % std::size(kCommands)], in);
    // Keys for the duplicate question and the census pause, then the end.
    t->keys("a\n\n");
    t->run(command + "\n");
    std::string why;
    if (!velor::libraryConsistent(s.lib, &why)) {
      std::fprintf(stderr, "inconsistent after \"%s\": %s\n", command.c_str(), why.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
