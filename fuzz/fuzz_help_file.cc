// Fuzz target: the help-file reader over arbitrary bytes.  Every accessor the
// viewer and the error menu use must stay inside the file and the tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::help;
  HelpFile f(std::string(reinterpret_cast<const char*>(data), size));
  size_t sum = 0;
  int n = f.topicCount();
  if (n > kMaxTopics) __builtin_trap();
  for (int k = 0; k <= n + 1; ++k) {
    sum += f.title(k).size();
    int len = f.topicLength(k);
    if (len < 0 || (len > 0 && f.topicStart(k) + len - 1 > f.records())) __builtin_trap();
    int shown = len < kMaxTopicLines ? len : kMaxTopicLines;
    for (int i = 0; i <= shown + 1; ++i) sum += f.topicLine(k, i).size();
  }
  for (int code = -1; code <= kIndexEntries; ++code) {
    auto m = f.message(code);
    if (!m) continue;
    if (m->lines.empty() || m->lines.size() > static_cast<size_t>(kMaxMessageLines)) __builtin_trap();
    for (const auto& l : m->lines) sum += l.size();
    for (int t : m->related) sum += static_cast<size_t>(t);
  }
  return sum == 0 ? 0 : 0;
}
