// The help viewer over the help file: a paged list of topic titles in a box,
// and each topic page by page in a second box, with printing.
#pragma once

#include <functional>
#include <span>
#include <string>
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
};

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

}  // namespace velor
