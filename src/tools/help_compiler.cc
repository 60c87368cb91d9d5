#include "tools/help_compiler.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "console/console.h"
#include "tools/help_file.h"

namespace velor::help {

namespace {

std::string_view stripRight(std::string_view s) {
  size_t e = s.find_last_not_of(" \r");
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}
std::string_view stripBoth(std::string_view s) {
  s = stripRight(s);
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}
std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Characters of a UTF-8 text in code page 437; false when one has no form there.
bool toCp437(std::string_view utf8, std::string& out) {
  out = utf8ToCp437(utf8);
  return cp437ToUtf8(out) == utf8;
}

void dropOuterBlankLines(std::vector<std::string>& lines, std::vector<bool>& kept) {
  while (!lines.empty() && lines.back().empty() && !kept.back()) {
    lines.pop_back();
    kept.pop_back();
  }
  size_t first = 0;
  while (first < lines.size() && lines[first].empty() && !kept[first]) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(first));
  kept.erase(kept.begin(), kept.begin() + static_cast<long>(first));
}

class Parser {
 public:
  Parser(HelpSource& out, std::vector<CompileError>& errors) : out_(out), errors_(errors) {}

  void run(std::string_view text) {
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      bool last = nl == std::string_view::npos;
      std::string_view line = text.substr(pos, last ? std::string_view::npos : nl - pos);
      ++lineNo;
      if (!(last && line.empty())) handle(line, lineNo);
      if (last) break;
      pos = nl + 1;
    }
    closeBlock();
    resolveRelated();
    checkSize();
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const CompileError& a, const CompileError& b) { return a.line < b.line; });
  }

 private:
  enum class Block { None, Topic, Message };

  void error(int line, std::string text) { errors_.push_back({line, std::move(text)}); }

  void handle(std::string_view raw, int lineNo) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.find('\t') != std::string_view::npos) {
      error(lineNo, "tab character (use blanks: columns matter)");
      return;
    }
    if (startsWith(raw, "#")) return;
    if (startsWith(raw, "@")) {
      directive(raw, lineNo);
      return;
    }
    bool kept = false;
    if (startsWith(raw, "\\")) {
      raw.remove_prefix(1);
      kept = true;
    }
    std::string_view text = stripRight(raw);
    if (block_ == Block::None) {
      if (!text.empty()) error(lineNo, "text before the first @topic or @message");
      return;
    }
    std::string cp;
    if (!toCp437(text, cp)) {
      error(lineNo, "character outside code page 437");
      return;
    }
    int limit = block_ == Block::Topic ? kTopicLineLen : kMessageLineLen;
    if (static_cast<int>(cp.size()) > limit)
      error(lineNo, std::string(block_ == Block::Topic ? "topic" : "message") + " line of " +
                        std::to_string(cp.size()) + " characters (at most " +
                        std::to_string(limit) + ")");
    lines_.emplace_back(text);
    kept_.push_back(kept);
  }

  void directive(std::string_view raw, int lineNo) {
    std::string_view body = stripRight(raw);
    size_t sp = body.find(' ');
    std::string_view word = body.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : stripBoth(body.substr(sp));
    if (word == "@topic") {
      closeBlock();
      startTopic(rest, lineNo);
    } else if (word == "@message") {
      closeBlock();
      startMessage(rest, lineNo);
    } else if (word == "@see") {
      see(rest, lineNo);
    } else {
      error(lineNo, "unknown directive " + std::string(word));
    }
  }

  void startTopic(std::string_view title, int lineNo) {
    block_ = Block::Topic;
    SourceTopic t;
    t.title = std::string(title);
    t.sourceLine = lineNo;
    std::string cp;
    if (title.empty()) {
      error(lineNo, "topic without a title");
    } else if (!toCp437(title, cp)) {
      error(lineNo, "character outside code page 437 in the title");
    } else if (static_cast<int>(cp.size()) > kTitleLen) {
      error(lineNo, "title of " + std::to_string(cp.size()) + " characters (at most " +
                        std::to_string(kTitleLen) + ")");
    }
    std::string key = lowerAscii(title);
    if (!title.empty()) {
      auto [it, fresh] = titleLine_.emplace(key, lineNo);
      if (!fresh)
        error(lineNo, "title \"" + std::string(title) + "\" already used on line " +
                          std::to_string(it->second));
    }
    if (static_cast<int>(out_.topics.size()) == kMaxTopics)
      error(lineNo, "more than " + std::to_string(kMaxTopics) + " topics");
    out_.topics.push_back(std::move(t));
  }

  void startMessage(std::string_view codes, int lineNo) {
    block_ = Block::Message;
    SourceMessage m;
    m.sourceLine = lineNo;
    seeLine_ = 0;
    if (codes.empty()) error(lineNo, "@message without an error code");
    while (!codes.empty()) {
      size_t sp = codes.find(' ');
      std::string_view tok = codes.substr(0, sp);
      codes = sp == std::string_view::npos ? std::string_view{} : stripBoth(codes.substr(sp));
      int code = -1;
      auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), code);
      if (ec != std::errc() || p != tok.data() + tok.size()) {
        error(lineNo, "error code \"" + std::string(tok) + "\" is not a number");
        continue;
      }
      if (code < 0 || code >= kIndexEntries) {
        error(lineNo, "error code " + std::to_string(code) + " outside 0 .. " +
                          std::to_string(kIndexEntries - 1));
        continue;
      }
      auto [it, fresh] = codeLine_.emplace(code, lineNo);
      if (!fresh) {
        error(lineNo, "error code " + std::to_string(code) + " already has a message on line " +
                          std::to_string(it->second));
        continue;
      }
      m.codes.push_back(code);
    }
    out_.messages.push_back(std::move(m));
  }

  void see(std::string_view list, int lineNo) {
    if (block_ != Block::Message) {
      error(lineNo, "@see outside a message");
      return;
    }
    if (seeLine_ != 0) {
      error(lineNo, "second @see in one message (first on line " + std::to_string(seeLine_) + ")");
      return;
    }
    seeLine_ = lineNo;
    // Titles may hold commas themselves, so the list is split only when
    // every topic is known (resolveRelated).
    seeLists_.push_back({out_.messages.size() - 1, lineNo, std::string(list)});
  }

  void closeBlock() {
    if (block_ == Block::None) return;
    int startLine = block_ == Block::Topic ? out_.topics.back().sourceLine : out_.messages.back().sourceLine;
    dropOuterBlankLines(lines_, kept_);
    if (block_ == Block::Topic) {
      SourceTopic& t = out_.topics.back();
      if (lines_.empty()) error(startLine, "topic \"" + t.title + "\" has no text");
      if (static_cast<int>(lines_.size()) > kMaxTopicLines)
        error(startLine, "topic \"" + t.title + "\" has " + std::to_string(lines_.size()) +
                             " lines (at most " + std::to_string(kMaxTopicLines) + ")");
      t.lines = std::move(lines_);
    } else {
      SourceMessage& m = out_.messages.back();
      if (lines_.empty()) error(startLine, "message without text");
      if (static_cast<int>(lines_.size()) > kMaxMessageLines)
        error(startLine, "message of " + std::to_string(lines_.size()) + " lines (at most " +
                             std::to_string(kMaxMessageLines) + ")");
      m.lines = std::move(lines_);
    }
    lines_.clear();
    kept_.clear();
    block_ = Block::None;
  }

  // Splits an @see list into titles: at each place the longest run of
  // comma-separated pieces that forms a title wins ("add, sub, mult" is the
  // topics "add, sub" and "mult" when those exist).
  void resolveRelated() {
    std::map<std::string, int> number;
    for (size_t k = 0; k < out_.topics.size(); ++k)
      number.emplace(lowerAscii(out_.topics[k].title), static_cast<int>(k + 1));
    for (const auto& sl : seeLists_) {
      SourceMessage& m = out_.messages[sl.message];
      std::vector<std::string> pieces;
      std::string_view rest = sl.text;
      while (true) {
        size_t comma = rest.find(',');
        pieces.emplace_back(stripBoth(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
      size_t i = 0;
      while (i < pieces.size()) {
        if (pieces[i].empty()) {
          error(sl.line, "empty title in @see");
          ++i;
          continue;
        }
        size_t best = 0;
        int topic = 0;
        std::string joined;
        for (size_t j = i; j < pieces.size(); ++j) {
          joined += (j == i ? "" : ", ") + pieces[j];
          auto it = number.find(lowerAscii(joined));
          if (it != number.end()) {
            best = j + 1;
            topic = it->second;
          }
        }
        if (topic == 0) {
          error(sl.line, "no topic titled \"" + pieces[i] + "\"");
          ++i;
          continue;
        }
        m.seeTitles.push_back(out_.topics[topic - 1].title);
        if (m.seeTitles.size() <= m.related.size()) m.related[m.seeTitles.size() - 1] = topic;
        i = best;
      }
      if (m.seeTitles.size() > static_cast<size_t>(kRelatedPerMessage))
        error(sl.line, "more than " + std::to_string(kRelatedPerMessage) + " related topics");
    }
  }

  void checkSize() {
    long recs = 1;
    for (const auto& t : out_.topics) recs += static_cast<long>(t.lines.size());
    recs += kGapBeforeTitles + recordsFor(kTitleTableBytes) + recordsFor(kStartTableBytes) +
            recordsFor(kIndexTableBytes);
    for (const auto& m : out_.messages)
      recs += static_cast<long>(m.lines.size() * m.codes.size());
    if (recs > kMaxRecords)
      error(0, "the help file would have " + std::to_string(recs) + " records (at most " +
                   std::to_string(kMaxRecords) + ")");
  }

  HelpSource& out_;
  std::vector<CompileError>& errors_;
  Block block_ = Block::None;
  std::vector<std::string> lines_;
  std::vector<bool> kept_;
  std::map<std::string, int> titleLine_;
  std::map<int, int> codeLine_;
  int seeLine_ = 0;
  struct SeeList {
    size_t message;
    int line;
    std::string text;
  };
  std::vector<SeeList> seeLists_;
};

void put16(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void putText(std::string& bytes, size_t offset, std::string_view utf8, int width) {
  std::string cp = utf8ToCp437(utf8);
  for (int i = 0; i < width; ++i) bytes[offset + i] = i < static_cast<int>(cp.size()) ? cp[i] : ' ';
}

size_t at(int record) { return static_cast<size_t>(record - 1) * kRecordSize; }

}  // namespace

bool parseHelpSource(std::string_view text, HelpSource& out, std::vector<CompileError>& errors) {
  out = HelpSource{};
  size_t before = errors.size();
  Parser(out, errors).run(text);
  return errors.size() == before;
}

std::string buildHelpFile(const HelpSource& src) {
  // Layout: header; topic texts; two blank records; titles; start table;
  // error index; messages in code order (so that each message ends where the
  // next code's begins, and the last one at the end of the file).
  const int nTopics = static_cast<int>(src.topics.size());
  int topicLines = 0;
  for (const auto& t : src.topics) topicLines += static_cast<int>(t.lines.size());
  const int firstText = 2;
  const int h1 = firstText + topicLines + kGapBeforeTitles;
  const int h2 = h1 + recordsFor(kTitleTableBytes);
  const int h3 = h2 + recordsFor(kStartTableBytes);
  const int firstMessage = h3 + recordsFor(kIndexTableBytes);

  std::vector<const SourceMessage*> byCode(kIndexEntries, nullptr);
  int messageLines = 0;
  for (const auto& m : src.messages)
    for (int c : m.codes)
      if (c >= 0 && c < kIndexEntries) {
        byCode[c] = &m;
        messageLines += static_cast<int>(m.lines.size());
      }
  const int total = firstMessage - 1 + messageLines;
  std::string bytes(static_cast<size_t>(total) * kRecordSize, ' ');

  // Binary fields start zeroed; text fields are blank.
  std::fill_n(bytes.begin(), kRecordSize, '\0');
  put16(bytes, offsetof(RawHeader, titles), h1);
  put16(bytes, offsetof(RawHeader, starts), h2);
  put16(bytes, offsetof(RawHeader, index), h3);
  put16(bytes, offsetof(RawHeader, topicsPlusOne), nTopics + 1);
  const char kSignature[] = "VELOR help file";
  std::memcpy(bytes.data() + offsetof(RawHeader, unused), kSignature, sizeof kSignature - 1);

  std::fill_n(bytes.begin() + static_cast<long>(at(h2)),
              (recordsFor(kStartTableBytes) + recordsFor(kIndexTableBytes)) * kRecordSize, '\0');
  int r = firstText;
  for (int k = 1; k <= nTopics; ++k) {
    const SourceTopic& t = src.topics[k - 1];
    put16(bytes, at(h2) + 2 * (k - 1), r);
    putText(bytes, at(h1) + static_cast<size_t>(k - 1) * kTitleLen, t.title, kTitleLen);
    for (const auto& line : t.lines) putText(bytes, at(r++), line, kTopicLineLen);
  }

  r = firstMessage;
  for (int c = 0; c < kIndexEntries; ++c) {
    put16(bytes, at(h3) + 2 * c, r);
    const SourceMessage* m = byCode[c];
    if (!m) continue;
    for (size_t i = 0; i < m->lines.size(); ++i) {
      putText(bytes, at(r), m->lines[i], kMessageLineLen);
      size_t rel = at(r) + offsetof(RawMessageLine, related);
      for (int j = 0; j < kRelatedPerMessage; ++j)
        put16(bytes, rel + 2 * j, i == 0 ? m->related[j] : 0);
      ++r;
    }
  }
  return bytes;
}

namespace {
std::string anchorOf(std::string_view title) {
  // The anchor GitHub-style renderers give a heading: lower case, blanks to
  // hyphens, punctuation dropped.
  std::string a;
  for (char c : lowerAscii(title)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') a += c;
    else if (c == ' ') a += '-';
  }
  return a;
}
}  // namespace

std::string buildMarkdown(const HelpSource& src) {
  std::string md;
  md += "# VELOR command reference\n\n";
  md += "<!-- Generated by velorhlp --markdown from help/velor_help.txt; do not edit. -->\n\n";
  md += "The same text is compiled into the help file that the `help` command,\n";
  md += "the error menu and VELORdoc show.\n\n";
  md += "## Topics\n\n";
  for (size_t k = 0; k < src.topics.size(); ++k)
    md += std::to_string(k + 1) + ". [" + src.topics[k].title + "](#" + anchorOf(src.topics[k].title) + ")\n";
  md += "\n[Error messages](#error-messages)\n\n";
  for (const auto& t : src.topics) {
    md += "## " + t.title + "\n\n```text\n";
    for (const auto& l : t.lines) md += l + "\n";
    md += "```\n\n";
  }
  md += "## Error messages\n\n";
  std::vector<std::pair<int, const SourceMessage*>> byCode;
  for (const auto& m : src.messages)
    for (int c : m.codes) byCode.emplace_back(c, &m);
  std::sort(byCode.begin(), byCode.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [code, m] : byCode) {
    md += "### Error " + std::to_string(code) + "\n\n```text\n";
    for (const auto& l : m->lines) md += l + "\n";
    md += "```\n\n";
    bool any = false;
    for (int rel : m->related) {
      if (rel < 1 || rel > static_cast<int>(src.topics.size())) continue;
      const std::string& t = src.topics[rel - 1].title;
      md += any ? ", " : "See: ";
      md += "[" + t + "](#" + anchorOf(t) + ")";
      any = true;
    }
    if (any) md += "\n\n";
  }
  while (md.size() >= 2 && md[md.size() - 1] == '\n' && md[md.size() - 2] == '\n') md.pop_back();
  return md;
}

std::string describe(const CompileError& e, std::string_view fileName) {
  std::string s(fileName);
  if (e.line > 0) s += ":" + std::to_string(e.line);
  return s + ": " + e.text;
}

}  // namespace velor::help
