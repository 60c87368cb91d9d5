/*
 * Runs a keyboard-driven help browser on two levels: a paged list of titles, and a box that shows
 * one topic at a time. Viewer's loop acts on a key, draws the result and only then waits for the
 * next key; opening a topic hands control to an inner loop of the same shape. Both levels share
 * the page size, and topic_ tells the resize callback which of the two boxes to paint.
 * helpViewerAt builds the setup from the session, and cmdHelp turns the word typed after the
 * command into a starting topic, by match first and by edit distance for suggestions.
 */
#include "tools/help_viewer.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/format.h"
#include "core/handlers.h"
#include "core/session.h"
#include "tools/help_file.h"

namespace velor {

namespace {

using help::HelpFile;

// Scan codes the viewer reacts to.
constexpr uint8_t kScanQ = 16, kScanS = 31, kScanP = 25;

// Draws a box frame: top and bottom rows, the sides between them.
void drawFrame(Console& con, int top, int left, int bottom, int right) {
  // Both edges count, so columns 58 to 80 give a width of 23.
  int width = right - left + 1;
  std::string edge(static_cast<size_t>(width), gfx::kHorizontal);
  edge.front() = gfx::kTopLeft;
  edge.back() = gfx::kTopRight;
  con.setPosition(top, left);
  con.write(edge);
  edge.front() = gfx::kBottomLeft;
  edge.back() = gfx::kBottomRight;
  con.setPosition(bottom, left);
  con.write(edge);
  std::string side(1, gfx::kVertical);
  for (int r = top + 1; r < bottom; ++r) {
    con.setPosition(r, left);
    con.write(side);
    con.setPosition(r, right);
    con.write(side);
  }
}

// Topic numbers, first_ and sel_ count from 1. first_ is the title on the top row of the box and
// moves by whole pages, so it is 1, 13, 25 and so on for a page of 12. The setup is held by
// reference and must outlive the viewer.
class Viewer {
 public:
  explicit Viewer(HelpViewerSetup& setup)
      : s_(setup), scr_(setup.screen), con_(setup.screen.con), f_(setup.file) {
    // n_ has to be known before setPage, which derives the list length from it.
    n_ = f_.topicCount();
    setPage(setup.pageSize);
    for (int k = 1; k <= help::kMaxTopics; ++k) titles_[k] = f_.title(k);
  }

  // Each pass handles the key in hand, draws, then waits for another. The first pass therefore
  // runs on a made-up key, which positions the list or opens a topic before anything is read.
  int run() {
    // After a resize: the page size of the new screen, everything again.
    Screen::RedrawScope redraw(scr_, [this] {
      // The page size comes first because the height of either box depends on it.
      if (s_.pageSizeFor) setPage(s_.pageSizeFor(scr_));
      redrawBackground();
      scr_.showMenuBar(menu::kHelp);
      if (topic_)
        drawTopic(*topic_);
      else
        drawTitles();
    });
    scr_.showMenuBar(menu::kHelp);
    Key key{scan::kHome, 0};
    int result = kHelpLeft;
    if (s_.selectTopic >= 1 && s_.selectTopic <= n_) {
      sel_ = s_.selectTopic;
      // Rounds down to the start of the page: with pages of 12, topic 30 gives 29 / 12 * 12 + 1 =
      // 25.
      first_ = (sel_ - 1) / page_ * page_ + 1;
      key = Key{};  // the selection stays where it was put
    }
    // Checked after selectTopic, so it wins when both are set. The made-up Enter opens the topic
    // on the first pass, and the list appears once it is closed.
    if (s_.openTopic >= 1 && s_.openTopic <= n_) {
      sel_ = s_.openTopic;
      first_ = (sel_ - 1) / page_ * page_ + 1;
      key = Key{scan::kEnter, 13};
    }
    std::string typed;  // letters typed to jump to a title
    for (;;) {
      // Letters jump to the first title that begins with them.  S and Q
      // keep their meaning as the first letter; once a title is being
      // typed they are letters of it.
      const auto ch = static_cast<unsigned char>(key.ch);
      const bool letter = std::isalpha(ch) != 0;
      const bool ownKey = key.scan == kScanS || key.scan == kScanQ;
      // With nothing typed yet, S and Q fall through to the switch below.
      if (letter && (!typed.empty() || !ownKey)) {
        typed += static_cast<char>(std::tolower(ch));
        int k = firstTitleStarting(typed);
        // When the longer prefix fits no title, the last letter starts a new one: after "ad", an x
        // tries "adx" and then "x".
        if (k == 0) {
          typed.assign(1, static_cast<char>(std::tolower(ch)));
          k = firstTitleStarting(typed);
        }
        if (k > 0) {
          sel_ = k;
          first_ = (sel_ - 1) / page_ * page_ + 1;
        } else {
          // An empty prefix gives S and Q their own meaning again for the next key.
          typed.clear();
        }
        drawTitles();
        key = scr_.waitKey();
        // Skips the clear below, so the prefix lives on until a key that is not a letter.
        continue;
      }
      typed.clear();
      switch (key.scan) {
        case scan::kHome:
          first_ = 1;
          sel_ = 1;
          break;
        case scan::kUp:
          if (sel_ > 1) --sel_;
          // Moving up from title 13 to 12 turns back from the page at 13 to the page at 1.
          if (sel_ < first_) first_ = std::max(1, first_ - page_);
          break;
        case scan::kDown:
          if (sel_ < n_) ++sel_;
          if (sel_ > first_ + page_ - 1) first_ += page_;
          break;
        case scan::kPgUp:
          // Page and selection move by the same amount, so the highlight keeps its row: 25 with 26
          // selected becomes 13 with 14.
          if (first_ > 1) {
            first_ = std::max(1, first_ - page_);
            sel_ = std::max(1, sel_ - page_);
          }
          break;
        case scan::kPgDn:
          // With 30 topics in pages of 12 the page at 25 is the last, since 25 + 12 is beyond 30.
          // On a short last page the selection is held to the last topic: from 24 it goes to 30,
          // not 36.
          if (first_ + page_ <= n_) {
            first_ += page_;
            sel_ = std::min(n_, sel_ + page_);
          }
          break;
        case scan::kEnd:
          // For 30 topics in pages of 12 the list length is 36, so the last page starts at 25.
          first_ = listLen_ - page_ + 1;
          sel_ = std::max(1, n_);
          break;
        case kScanS:
        case scan::kEnter:
          // With no topics sel_ is still 1, and this test keeps Enter from opening anything.
          if (n_ >= 1 && sel_ >= 1 && sel_ <= n_) {
            bool longTopic = viewTopic(sel_);
            // The topic box reaches from column 18 to 80, so what lies beneath must be restored
            // before the narrower list is drawn over it.
            redrawBackground();
            scr_.showMenuBar(menu::kHelp);
            if (longTopic) result = kHelpLongTopic;
          }
          break;
        case scan::kEsc:
        case kScanQ:
          return result;
        default:
          break;
      }
      // Leaves before the list is drawn or another key is read.
      if (result == kHelpLongTopic) return result;
      drawTitles();
      key = scr_.waitKey();
    }
  }

 private:
  // One topic on show: its title, its lines and the first line shown.
  struct TopicView {
    std::string title;
    std::vector<std::string> lines;
    int top = 1;
  };

  // The first title that begins with `prefix` (lower case); 0 when none.
  int firstTitleStarting(const std::string& prefix) const {
    // Takes the lowest matching topic number. A title shorter than the prefix cannot match,
    // because compare sees only the characters it has.
    for (int k = 1; k <= n_; ++k) {
      const std::string t = lowered(trimRight(titles_[k]));
      if (t.compare(0, prefix.size(), prefix) == 0) return k;
    }
    return 0;
  }

  // Used at construction and again after a resize. The size is held to at least 1 because the page
  // arithmetic divides by it. With 30 topics and a size of 12 the list length is (30 + 11) / 12 *
  // 12 = 36. During construction sel_ is still 0, so first_ keeps its 1.
  void setPage(int size) {
    page_ = std::max(1, size);
    // The list is a whole number of pages, so the last page can be shown full.
    listLen_ = std::max(page_, (n_ + page_ - 1) / page_ * page_);
    // The selection stays on its page.
    if (sel_ >= 1) first_ = std::max(1, (sel_ - 1) / page_ * page_ + 1);
  }

  int boxLeft() const { return s_.leftEdge ? 1 : 58; }
  int boxTop() const { return 2; }
  // One row for the top edge, page_ rows of text, then the bottom edge: row 15 for a page of 12.
  int boxBottom() const { return boxTop() + page_ + 1; }

  void redrawBackground() {
    if (s_.background) s_.background();
  }

  void drawTitles() {
    int left = boxLeft(), right = left + 22;
    con_.setWindow(1, 1, kMaxScreenRows, kScreenCols);
    con_.setBackground(scr_.windowBackground);
    con_.setTextColor(scr_.normalColor);
    drawFrame(con_, boxTop(), left, boxBottom(), right);
    con_.setPosition(boxTop(), left + 6);
    con_.write("Topics Menu");
    for (int i = 0; i < page_; ++i) {
      int k = first_ + i;
      // 21 characters fill the box between its sides. The title starts at index 1, and the marker
      // overwrites the title's last column.
      std::string text(21, ' ');
      if (k >= 1 && k <= n_) {
        text.replace(1, help::kTitleLen, titles_[k]);
        if (k < static_cast<int>(s_.marked.size()) && s_.marked[k]) text[help::kTitleLen] = gfx::kLowerHalf;
      }
      // The second test keeps the blank first row of an empty list from being highlighted.
      con_.setTextColor(k == sel_ && k <= n_ ? scr_.highlightColor : scr_.normalColor);
      con_.setPosition(boxTop() + 1 + i, left + 1);
      con_.write(text);
    }
    con_.setTextColor(scr_.normalColor);
    con_.flush();
  }

  // Shows topic k; true when it has more lines than a view holds.
  bool viewTopic(int k) {
    // The full length is kept apart from the number of lines shown: a topic of 121 lines shows
    // 120, yet still reports itself as long when closed.
    int total = f_.topicLength(k);
    int nLines = std::min(total, help::kMaxTopicLines);
    TopicView view;
    view.lines.reserve(static_cast<size_t>(nLines));
    for (int i = 1; i <= nLines; ++i) view.lines.push_back(f_.topicLine(k, i));
    view.title = titles_[k];
    // From here on a resize repaints this topic rather than the list.
    topic_ = &view;
    // view is a local, so topic_ must be reset on every way out, or the resize callback would
    // follow a dangling pointer.
    struct Closed {
      const TopicView*& topic;
      ~Closed() { topic = nullptr; }
    } closed{topic_};
    bool printed = false;
    // Home is a made-up first key, so the topic is drawn before the first wait.
    for (Key key{scan::kHome, 0};; key = scr_.waitKey()) {
      // The page may have changed size meanwhile.
      const int lastTop = std::max(1, nLines - page_ + 1);
      int& top = view.top;
      switch (key.scan) {
        case scan::kHome: top = 1; break;
        case scan::kUp: top = std::max(1, top - 1); break;
        case scan::kDown: top = std::min(lastTop, top + 1); break;
        case scan::kPgUp: top = std::max(1, top - page_); break;
        // The last page is always a full one if the topic has enough lines: with 30 lines and
        // pages of 12, lastTop is 19, and paging down from 13 stops at 19 instead of 25.
        case scan::kPgDn: top = std::min(lastTop, top + page_); break;
        case scan::kEnd: top = lastTop; break;
        case kScanP:
          // printed belongs to this call, so a topic prints once for each time it is opened.
          if (!printed && s_.printLine) {
            printTopic(view.title, view.lines);
            printed = true;
          }
          break;
        case scan::kEsc:
        case kScanQ:
          return total > help::kMaxTopicLines;
        default: break;
      }
      // A resize can make the page larger while top stays put. With 30 lines and top at 19, going
      // from 12 to 20 lines a page lowers lastTop to 11, and the next key brings top back to it.
      top = std::clamp(top, 1, lastTop);
      drawTopic(view);
    }
  }

  // Takes its whole state from the view and page_, so that the key loop and the resize callback
  // draw the same picture.
  void drawTopic(const TopicView& view) {
    const std::string& title = view.title;
    const std::vector<std::string>& lines = view.lines;
    const int top = view.top;
    const int left = 18, right = 80;
    con_.setWindow(1, 1, kMaxScreenRows, kScreenCols);
    con_.setBackground(scr_.windowBackground);
    con_.setTextColor(scr_.normalColor);
    drawFrame(con_, boxTop(), left, boxBottom(), right);
    // Centres the title on column 49: seven characters start at 49 - 3 = 46.
    int len = static_cast<int>(trimRight(title).size());
    con_.setPosition(boxTop(), left - 1 + 32 - len / 2);
    con_.write(trimRight(title));
    int nLines = static_cast<int>(lines.size());
    for (int i = 0; i < page_; ++i) {
      int n = top + i;
      std::string text(61, ' ');
      if (n >= 1 && n <= nLines) text.replace(1, help::kTopicLineLen, lines[n - 1]);
      con_.setPosition(boxTop() + 1 + i, left + 1);
      con_.write(text);
    }
    // Where the page stands, only when the topic needs more than one page.
    if (nLines > page_) {
      const char* where = top == 1 ? " Start " : top + page_ - 1 >= nLines ? " End " : " More ";
      con_.setPosition(boxBottom(), left - 1 + 28);
      con_.write(where);
    }
    con_.flush();
  }

  // Calls printLine without testing it, so the caller must have done so. A blank line closes the
  // printout.
  void printTopic(const std::string& title, const std::vector<std::string>& lines) {
    s_.printLine(fmt::format("(10X,A20)", title));
    for (const auto& l : lines) s_.printLine(fmt::format("(10X,A60)", l));
    s_.printLine(fmt::format("(10X,60X)"));
  }

  HelpViewerSetup& s_;
  Screen& scr_;
  Console& con_;
  const HelpFile& f_;
  int n_ = 0, page_ = 1, listLen_ = 1;
  // sel_ is 0 only until run handles its first key or starting topic.
  int first_ = 1, sel_ = 0;
  const TopicView* topic_ = nullptr;  // the topic on show, if any
  std::array<std::string, help::kMaxTopics + 1> titles_;
};

}  // namespace

int runHelpViewer(HelpViewerSetup& setup) {
  Viewer v(setup);
  return v.run();
}

// The result is even: 25 rows give 24 / 2 / 2 = 6, doubled to 12.
int helpPageSize(const Screen& screen) { return 2 * ((screen.rows - 1) / 2 / 2); }

namespace {

std::string lowerTrimmed(std::string_view text) { return lowered(trimRight(text)); }

// The comma-separated words of a title ("add, sub"), lower case.
std::vector<std::string> titleWords(std::string_view title) {
  std::vector<std::string> words;
  std::string t = lowerTrimmed(title);
  size_t at = 0;
  // Every round moves past the comma found, or past the end when there is none, which ends the
  // loop. For "add, sub" the pieces start at 0 and 4. Empty pieces, as in "a,,b", are dropped.
  while (at <= t.size()) {
    size_t comma = t.find(',', at);
    if (comma == std::string::npos) comma = t.size();
    std::string w = t.substr(at, comma - at);
    while (!w.empty() && w.front() == ' ') w.erase(w.begin());
    while (!w.empty() && w.back() == ' ') w.pop_back();
    if (!w.empty()) words.push_back(w);
    at = comma + 1;
  }
  return words;
}

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table. After round i, row[j] is the distance from the first i characters of a to the first
// j of b; "ad" to "add" is 1.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, since the next column needs it as its
      // diagonal.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// Each pass runs over all topics before a looser one is tried, so an exact match on a late topic
// beats a prefix match on an early one. Within a pass the lowest topic number wins.
int topicForWord(const help::HelpFile& file, std::string_view word) {
  const std::string w = lowerTrimmed(word);
  // An empty word would match the first topic as a prefix of its title.
  if (w.empty()) return 0;
  const int n = file.topicCount();
  const std::string w10 = w.substr(0, 10);
  for (int k = 1; k <= n; ++k) {
    if (lowerTrimmed(file.title(k)) == w) return k;
    for (const std::string& t : titleWords(file.title(k)))
      if (t.substr(0, 10) == w10) return k;
  }
  for (int k = 1; k <= n; ++k)
    if (lowerTrimmed(file.title(k)).compare(0, w.size(), w) == 0) return k;
  for (int k = 1; k <= n; ++k)
    for (const std::string& t : titleWords(file.title(k))) {
      const std::string first = t.substr(0, t.find(' '));
      // The four-letter minimum keeps short title words from claiming every longer word that
      // happens to begin with them.
      if (first.size() >= 4 && w.compare(0, first.size(), first) == 0) return k;
    }
  for (int k = 1; k <= n; ++k)
    if (lowerTrimmed(file.title(k)).find(w) != std::string::npos) return k;
  return 0;
}

// Ranks a topic by its closest title word, so one good word among several is enough. Topics whose
// title has no words are left out.
std::vector<int> nearestTopics(const help::HelpFile& file, std::string_view word, size_t count) {
  const std::string w = lowerTrimmed(word);
  std::vector<std::pair<size_t, int>> ranked;
  for (int k = 1; k <= file.topicCount(); ++k) {
    size_t best = std::string::npos;
    for (const std::string& t : titleWords(file.title(k))) best = std::min(best, editDistance(w, t));
    if (best != std::string::npos) ranked.emplace_back(best, k);
  }
  // A stable sort keeps topics at equal distance in the order of their numbers.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> out;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(ranked[i].second);
  return out;
}

int helpViewer(Session& s, std::span<const int> markedTopics, std::function<void()> background) {
  return helpViewerAt(s, 0, 0, markedTopics, std::move(background));
}

int helpViewerAt(Session& s, int select, int open, std::span<const int> markedTopics,
                 std::function<void()> background) {
  if (!s.ctl.helpPresent || !s.files.help) return kHelpLeft;
  auto file = help::HelpFile::read(s.files.help);
  if (!file) return kHelpLeft;
  // The setup refers to the screen and to *file without owning them; file stays in this function's
  // scope until the viewer has returned.
  HelpViewerSetup setup{s.screen, *file, {}, 0, false, {}, {}};
  setup.selectTopic = select;
  setup.openTopic = open;
  setup.printLine = [&s](const std::string& line) { printText(s, line); };
  setup.pageSize = helpPageSize(s.screen);
  setup.pageSizeFor = helpPageSize;
  // One entry more than the highest topic number, so that topics index it directly and entry 0 is
  // unused.
  setup.marked.assign(help::kMaxTopics + 1, false);
  for (int k : markedTopics)
    if (k >= 1 && k <= help::kMaxTopics) setup.marked[k] = true;
  // background is set in either case, which is why it can be called below without a test.
  setup.background = background ? background : [&s] { s.screen.redrawWindow(); };
  s.screen.con.setCursorVisible(false);
  int result = runHelpViewer(setup);
  s.screen.con.setCursorVisible(true);
  setup.background();
  return result;
}

// Command "help": the viewer, then the title line and the command window.
// "help WORD" opens the topic the word names; when none does, the command
// window says so with the nearest titles, and the list opens on the first.
int cmdHelp(Session& s) {
  const ControlRecord& c = s.ctl;
  std::string word;
  {
    // The range is at least one column wide, even for an empty command line. The word is what
    // stands between the first run of blanks and the next blank, so "help  add now" yields "add".
    const std::string_view line = c.cmdLine.cols(1, std::max(c.lineLen, 1));
    const size_t blank = line.find(' ');
    if (blank != std::string_view::npos) {
      std::string_view rest = line.substr(blank);
      const size_t from = rest.find_first_not_of(' ');
      if (from != std::string_view::npos) {
        rest = rest.substr(from);
        word.assign(rest.substr(0, rest.find(' ')));
      }
    }
  }
  int select = 0, open = 0;
  if (!word.empty() && c.helpPresent && s.files.help) {
    if (auto file = help::HelpFile::read(s.files.help)) {
      open = topicForWord(*file, word);
      // The order of the tests matters: stoi throws on text that is not a number, so it runs only
      // after the word is known to be one to three digits.
      const bool code = !word.empty() && word.size() <= 3 &&
                        word.find_first_not_of("0123456789") == std::string::npos &&
                        std::stoi(word) < help::kIndexEntries;
      if (open == 0 && code) {
        // An error code is no topic, and the titles nearest to a number
        // mean nothing: the answer names the command that shows the message.
        report(s, "(A)", " No help topic matches " + word + "; errorcheck " + word +
                             " shows the message of error " + word + ".");
        // If there is no such topic this gives 0, and the list starts on its first title.
        select = topicForWord(*file, "errorcheck");
      } else if (open == 0) {
        const std::vector<int> near = nearestTopics(*file, word, 3);
        std::string names;
        for (int k : near) names += (names.empty() ? "" : ", ") + std::string(trimRight(file->title(k)));
        report(s, "(A)", " No help topic matches " + word + (names.empty() ? "." : "; nearest: " + names + "."));
        if (!near.empty()) select = near.front();
      }
    }
  }
  // select is only set when open is 0, so at most one of the two is in effect.
  helpViewerAt(s, select, open);
  s.screen.showMenuBar(menu::kTitle);
  s.screen.redrawWindow();
  return 0;
}

}  // namespace velor
