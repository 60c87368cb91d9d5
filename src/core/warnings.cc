#include "core/warnings.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include "console/console.h"
#include "core/session.h"
#include "tools/help_file.h"

namespace velor {

std::string inputPlace(const Session& s) { return inputPlaceOfLine(s, s.ctl.commandStartLine); }

std::string inputPlaceOfLine(const Session& s, int lineNumber) {
  const ControlRecord& c = s.ctl;
  std::string line = std::to_string(lineNumber);
  // The command file by the name it was opened with, which may be longer
  // than the 30 characters of the name field.
  if (c.inputUnit == kCommandUnit)
    return (s.files.command.isOpen() ? s.files.command.path() : c.inputName.str()) + ":" + line;
  return "keyboard:" + line;
}

void tellStderr(Session& s, std::string_view text) { tellStderrAtLine(s, s.ctl.commandStartLine, text); }

void tellStderrAtLine(Session& s, int line, std::string_view text) {
  if (!s.diagnostics || !s.screen.con.headless()) return;
  // Standard error is UTF-8 like the print file: the marker of a companion
  // name in a message is a code-page byte.
  *s.diagnostics << "velor: " << inputPlaceOfLine(s, line) << ": " << cp437ToUtf8(text) << "\n";
  s.diagnostics->flush();
}

std::vector<std::string_view> wrapAtBlanks(std::string_view text, size_t width) {
  std::vector<std::string_view> pieces;
  width = std::max<size_t>(width, 1);  // every piece takes at least one character
  while (text.size() > width) {
    size_t cut = text.rfind(' ', width);
    // A break after a comma, colon or semicolon in the second half of the
    // line keeps a list's items whole ("Nodepoint 3 dir dy,").
    for (size_t at = cut; at != std::string_view::npos && at > width / 2; at = text.rfind(' ', at - 1)) {
      if (std::string_view(",:;").find(text[at - 1]) != std::string_view::npos) {
        cut = at;
        break;
      }
    }
    while (cut != std::string_view::npos && cut > 0 && text[cut - 1] == ' ') --cut;
    // A word longer than the width is cut where the width ends.
    if (cut == std::string_view::npos || cut == 0) cut = width;
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (!text.empty() || pieces.empty()) pieces.push_back(text);
  return pieces;
}

void reportWarning(Session& s, std::string_view text) {
  ++s.ctl.warnings;
  // The window shows 79 columns and cuts what goes beyond them, which would
  // hide the end of a long warning (the "is a support missing?" of a
  // mechanism): it goes on in lines of its own under its first word.
  constexpr std::string_view kLead = " WARNING: ";
  const std::vector<std::string_view> pieces = wrapAtBlanks(text, 79 - kLead.size());
  report(s, "(1X,'WARNING: ',A)", std::string(pieces.front()));
  for (size_t k = 1; k < pieces.size(); ++k) report(s, "(10X,A)", std::string(pieces[k]));
  tellStderr(s, "warning: " + std::string(text));
}

namespace {

// True when the "." at `at` ends a sentence: a blank or the end follows it,
// and it is neither the point of an abbreviation such as "e.g." nor part of
// a range ("1 .. 64").
bool endsSentence(std::string_view text, size_t at) {
  if (at + 1 < text.size() && text[at + 1] != ' ') return false;
  if (at > 0 && text[at - 1] == '.') return false;
  for (std::string_view abbreviation : {"e.g", "i.e", "etc"})
    if (at >= abbreviation.size() && text.substr(at - abbreviation.size(), abbreviation.size()) == abbreviation)
      return false;
  return true;
}

// The first sentence of a message, its lines joined: a message's lines are
// cut at 50 columns wherever a word ends, so its first line alone may stop
// in mid-phrase ("the matrix is not positive" of "... positive definite.").
std::string firstSentence(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    const size_t from = line.find_first_not_of(' ');
    if (from == std::string::npos) break;  // a blank line ends the paragraph
    const size_t to = line.find_last_not_of(' ');
    if (!text.empty()) text += ' ';
    const size_t start = text.size();
    text.append(line, from, to - from + 1);
    for (size_t at = text.find('.', start); at != std::string::npos; at = text.find('.', at + 1))
      if (endsSentence(text, at)) return text.substr(0, at + 1);
  }
  return text;
}

}  // namespace

std::string codeSummary(Session& s, int code) {
  std::string prefix = "error " + std::to_string(code);
  std::optional<help::HelpFile> file;
  if (s.ctl.helpPresent && s.files.help) file = help::HelpFile::read(s.files.help);
  if (file && file->hasHeader()) {
    if (const help::Message* m = file->messageFor(code); m && !m->lines.empty()) {
      const std::string first = firstSentence(m->lines);
      // Messages that already begin with their code are used as they stand.
      if (first.compare(0, prefix.size() + 1, prefix + ":") == 0) return first;
      if (first.empty()) return prefix;
      return prefix.append(": ").append(first);
    }
  }
  return prefix;
}

void reportQueuedCodes(Session& s) {
  ControlRecord& c = s.ctl;
  // Copied first: reporting writes to the window, which may pause.
  int n = c.nErrors;
  auto codes = c.errCodes;
  c.nErrors = 0;
  for (int k = 1; k <= n; ++k) reportWarning(s, codeSummary(s, codes[k]));
}

}  // namespace velor
