// The help viewer over the help file: a paged list of topic titles in a box,
// and each topic page by page in a second box, with printing.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velor {

struct Session;
class Screen;
namespace help {
class HelpFile;
}

// What leaves the viewer.
constexpr int kHelpLeft = 1;       // the user left with Esc or Q
constexpr int kHelpLongTopic = 2;  // a topic of more than 120 lines was viewed

// Everything the viewer works with, so that both programs can run it.
struct HelpViewerSetup {
  Screen& screen;
  const help::HelpFile& file;
  std::function<void(const std::string&)> printLine;  // where P writes (none: P does nothing)
  int pageSize = 0;               // lines per page
  bool leftEdge = false;          // title box at columns 1..23 instead of 58..80
  std::vector<bool> marked;       // by topic number: gets the marker in column 20
  std::function<void()> background;  // redraws what lies under the boxes
  // The page size for a screen of another size, after a resize (none: the
  // page keeps its size).
  std::function<int(const Screen&)> pageSizeFor = {};
  int selectTopic = 0;  // the selection starts on this topic (0: the first)
  int openTopic = 0;    // this topic is opened at once (0: the title list)
};

// The topic a word asks for (help femsolve): a title or one of its
// comma-separated words equal to it (on the first 10 characters, as command
// words match), else the first title that begins with it, else a title
// word of four letters or more that begins it (Review for reviewoutput),
// else a title that holds it.  0 when none does.
int topicForWord(const help::HelpFile& file, std::string_view word);
// The titles nearest to a word no title matches, nearest first.
std::vector<int> nearestTopics(const help::HelpFile& file, std::string_view word, size_t count);

// Runs the title list and topic views until the user leaves.
int runHelpViewer(HelpViewerSetup& setup);

// Page size of the interpreter's viewer: 2 x ((rows - 1) / 2 / 2).
int helpPageSize(const Screen& screen);

// The interpreter's viewer over the run's help file.  Topics in
// `markedTopics` (numbers; 0 and numbers beyond the topics are ignored) are
// marked; `background` redraws what lies under the boxes (default: the
// command window).  Returns kHelpLeft or kHelpLongTopic; without a help
// file it returns kHelpLeft at once.
int helpViewer(Session& s, std::span<const int> markedTopics = {},
               std::function<void()> background = {});
// The same, the selection starting on topic `select` (0: the first) and
// topic `open` opened at once (0: none).
int helpViewerAt(Session& s, int select, int open, std::span<const int> markedTopics = {},
                 std::function<void()> background = {});

}  // namespace velor
