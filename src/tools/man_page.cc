/*
 * Fills a man page template with text from the help topics. buildManPage copies the template line
 * by line and replaces each "@insert" line with a topic or a part of one; roffOfLines turns those
 * lines into paragraphs and unfilled blocks, and roffText escapes their characters. A faulty
 * insert is recorded with its template line number and skipped, so one run reports the errors of
 * the whole template.
 */
#include "tools/man_page.h"

#include <cstdio>

namespace velor::help {

namespace {

// One text line in roff: every character stands for itself.
std::string roffText(std::string_view line) {
  std::string r;
  // A line that begins with a dot or an apostrophe is a request to roff; the zero-width \& in
  // front makes it text.
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) r += "\\&";
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      if (c == '\\') r += "\\e";
      else if (c == '-') r += "\\-";  // a minus as typed, never a hyphen
      else r += static_cast<char>(c);
      ++i;
      continue;
    }
    // A UTF-8 sequence becomes the character's Unicode escape, so that the
    // page reads the same whatever encoding troff assumes for its input.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. For C3 A9
    // this is 3, then 3 * 64 + 41 = 0xE9, written as \[u00E9].
    unsigned code = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
    size_t j = i + 1;
    // Stops at the end of the line, so a sequence cut short is not read past it.
    for (int k = 0; k < extra && j < line.size(); ++k, ++j)
      code = (code << 6) | (static_cast<unsigned char>(line[j]) & 0x3Fu);
    if (extra == 0) code = 0xFFFD;  // a stray continuation byte
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\[u%04X]", code);
    r += buf;
    i = j;
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

std::string_view trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \r");
  return s.substr(b, e - b + 1);
}

// Changes ASCII letters only; bytes of UTF-8 sequences stay as they are.
std::string lowered(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// "@insert TITLE [| from "TEXT"] [| before "TEXT"]", after "@insert ".
struct Insert {
  std::string title, from, before;
};

// Splits at every bar, so a quoted text cannot hold one. If the same word is given twice, the
// later text counts.
bool parseInsert(std::string_view rest, Insert& ins, std::string& why) {
  size_t bar = rest.find('|');
  ins.title = std::string(trimmed(rest.substr(0, bar)));
  while (bar != std::string_view::npos) {
    rest = rest.substr(bar + 1);
    bar = rest.find('|');
    const std::string_view part = trimmed(rest.substr(0, bar));
    const size_t open = part.find('"');
    const std::string_view word = trimmed(part.substr(0, open));
    // The length test makes sure that the closing quote is not the opening one.
    if (open == std::string_view::npos || part.size() < open + 2 || part.back() != '"' ||
        (word != "from" && word != "before")) {
      why = "expected from \"TEXT\" or before \"TEXT\": " + std::string(part);
      return false;
    }
    (word == "from" ? ins.from : ins.before) = std::string(part.substr(open + 1, part.size() - open - 2));
  }
  return true;
}

// Does the line, leading blanks aside, begin with text?
bool startsWith(std::string_view line, std::string_view text) {
  const size_t b = line.find_first_not_of(' ');
  return b != std::string_view::npos && line.substr(b, text.size()) == text;
}

}  // namespace

// Lines starting at the margin are left for roff to fill; indented ones go between .nf and .fi and
// keep their line breaks. A blank line ends either kind.
std::string roffOfLines(const std::vector<std::string>& lines) {
  enum class Mode { None, Fill, Kept };
  Mode mode = Mode::None;
  bool newParagraph = false;
  std::string out;
  for (const std::string& raw : lines) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
      if (mode == Mode::Kept) out += ".fi\n";
      // The break is only noted here and written before the next text. Several blank lines thus
      // give one .PP, and blank lines at the start or end give none.
      if (mode != Mode::None) newParagraph = true;
      mode = Mode::None;
      continue;
    }
    if (newParagraph) {
      out += ".PP\n";
      newParagraph = false;
    }
    if (line[0] == ' ') {
      if (mode != Mode::Kept) out += ".nf\n";
      mode = Mode::Kept;
    } else {
      if (mode == Mode::Kept) out += ".fi\n";
      mode = Mode::Fill;
    }
    out += roffText(line) + "\n";
  }
  // Closes a block still open at the end, so that the template text that follows is filled again.
  if (mode == Mode::Kept) out += ".fi\n";
  return out;
}

bool buildManPage(const HelpSource& src, std::string_view templ, std::string& out,
                  std::vector<CompileError>& errors) {
  out.clear();
  errors.clear();
  int lineNo = 0;
  size_t pos = 0;
  while (pos < templ.size()) {
    // A last line without a newline is handled like the others and gains one in the output.
    size_t nl = templ.find('\n', pos);
    std::string_view line = templ.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? templ.size() : nl + 1;
    ++lineNo;
    constexpr std::string_view kInsert = "@insert ";
    if (line.substr(0, kInsert.size()) != kInsert) {
      out += line;
      out += '\n';
      continue;
    }
    Insert ins;
    if (std::string why; !parseInsert(line.substr(kInsert.size()), ins, why)) {
      errors.push_back({lineNo, why});
      continue;
    }
    const std::string title = lowered(ins.title);
    const SourceTopic* topic = nullptr;
    // The search does not stop at a match, so the last of several topics with the same title is
    // used.
    for (const auto& t : src.topics)
      if (lowered(t.title) == title) topic = &t;
    if (!topic) {
      errors.push_back({lineNo, "no help topic \"" + ins.title + "\""});
      continue;
    }
    // The part of the topic from the first line beginning with `from` up to
    // the first line after it beginning with `before`.
    const auto& lines = topic->lines;
    size_t first = 0, end = lines.size();
    if (!ins.from.empty()) {
      // The line count stands for "not found" and also ends the search at the first match.
      first = lines.size();
      for (size_t k = 0; k < lines.size() && first == lines.size(); ++k)
        if (startsWith(lines[k], ins.from)) first = k;
      if (first == lines.size()) {
        errors.push_back({lineNo, "no line of \"" + topic->title + "\" begins with \"" + ins.from + "\""});
        continue;
      }
    }
    if (!ins.before.empty()) {
      end = lines.size();
      // Starts one line after first, so the part holds at least that line, even when both texts
      // would match it.
      for (size_t k = first + 1; k < lines.size() && end == lines.size(); ++k)
        if (startsWith(lines[k], ins.before)) end = k;
      if (end == lines.size()) {
        errors.push_back({lineNo, "no line of \"" + topic->title + "\" begins with \"" + ins.before + "\""});
        continue;
      }
    }
    out += roffOfLines(std::vector<std::string>(lines.begin() + static_cast<long>(first),
                                                lines.begin() + static_cast<long>(end)));
  }
  // On false, out still holds the page without the failed inserts.
  return errors.empty();
}

}  // namespace velor::help
