// Feeds arbitrary bytes as assignment statements (each line is given the
// leading blank and an "=" so that the reader takes it as a statement) over a
// fixed set of matrices, and as solver commands.  After every input the
// library must be consistent and a failed statement must leave the
// directory as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/test_harness.h"

namespace {

void put(velor::Session& s, const char* name, int rows, int cols, float base) {
  velor::Library& lib = s.lib;
  lib.argName[3] = velor::MatName(name);
  lib.newRows = rows;
  lib.newCols = cols;
  if (velor::createMatrix(s, 3, 3) != 0) return;
  for (int p = 0; p < rows * cols; ++p) lib.work[3][p] = base + static_cast<float>((p * 7) % 5) - (p == 0 ? 3 : 0);
  velor::storeOperand(s, 3);
  lib.dir[lib.slot[3].mat].lineStamp = 0;
  velor::releaseSlot(lib, 3);
}

std::vector<std::string> names(const velor::Session& s) {
  std::vector<std::string> out;
  for (int i = 1; i <= s.lib.matCount; ++i) out.push_back(s.lib.dir[i].name.str());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velor::testing::TestSession* t = nullptr;
  if (!t) t = new velor::testing::TestSession;
  velor::Session& s = t->s;
  while (s.lib.matCount > 0) velor::deleteMatrix(s, s.lib.matCount);
  put(s, "A", 3, 3, 1);
  put(s, "B", 3, 3, 2);
  put(s, "S", 3, 3, 4);
  put(s, "V", 3, 1, 1);
  put(s, "R", 2, 3, 1);
  put(s, "Z", 3, 3, 0);

  std::string in(reinterpret_cast<const char*>(data), size);
  const bool solverCommands = !in.empty() && (in[0] & 1);
  std::string text;
  size_t start = 0;
  while (start <= in.size()) {
    size_t end = in.find('\n', start);
    if (end == std::string::npos) end = in.size();
    std::string line = in.substr(start, std::min<size_t>(end - start, 70));
    for (char& c : line)
      if (c == '\r' || c == '\0' || c == '!' || c == '&' || c == '*' || c == '[' || c == '(') c = ' ';
    if (solverCommands) {
      // The solver commands over the same matrices, options included.
      static const char* words[] = {"invert", "decomposit", "determinan", "solve", "solve/c", "solve/h",
                                    "solve/m", "factor", "eigen", "determinan/s"};
      const unsigned pick = line.empty() ? 0 : static_cast<unsigned char>(line[0]) % 10;
      text += std::string(words[pick]) + " " + line + "\n";
    } else {
      if (line.find('=') == std::string::npos) line = "X=" + line;
      text += " " + line + "\n";
    }
    start = end + 1;
  }
  const auto before = names(s);
  t->keys("");
  const int menus = t->run(text);
  if (!velor::libraryConsistent(s.lib)) __builtin_trap();
  // A single statement that failed removed everything it had made.
  if (!solverCommands && menus == 1 && text.find('\n') == text.size() - 1) {
    auto after = names(s);
    for (const auto& n : after)
      if (!n.empty() && n[0] == '_') __builtin_trap();
    if (after != before) __builtin_trap();
  }
  return 0;
}
