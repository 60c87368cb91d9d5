/*
 * Calls the help file's accessors at and just beyond their limits, where a wrong bound shows as a
 * failed require or a bad read.
 */
#include "support/help_checks.h"

#include "support/whole_run.h"

namespace velor::fuzz {

void requireHelpFileInBounds(const help::HelpFile& f) {
  using namespace velor::help;
  size_t sum = 0;
  const int n = f.topicCount();
  require(n <= kMaxTopics, "more topics than the title table holds");
  for (int k = 0; k <= n + 1; ++k) {
    sum += f.title(k).size();
    const int len = f.topicLength(k);
    // The last line counts as part of the topic: start 10 and length 3 end at record 12. An empty
    // topic's start is not checked.
    require(len >= 0 && (len == 0 || f.topicStart(k) + len - 1 <= f.records()), "a topic passes the end of the file");
    const int shown = len < kMaxTopicLines ? len : kMaxTopicLines;
    for (int i = 0; i <= shown + 1; ++i) sum += f.topicLine(k, i).size();
  }
  for (int code = -1; code <= kIndexEntries; ++code) {
    auto m = f.message(code);
    // A code without a message is allowed.
    if (!m) continue;
    require(!m->lines.empty() && m->lines.size() <= static_cast<size_t>(kMaxMessageLines),
            "a message of no lines or too many");
    for (const auto& l : m->lines) sum += l.size();
    for (int t : m->related) sum += static_cast<size_t>(t);
  }
  // The sum keeps the reads from being optimised away.
  require(sum != static_cast<size_t>(-1), "impossible");
}

}  // namespace velor::fuzz
