#include "core/warnings.h"

#include <optional>
#include <ostream>

#include "console/console.h"
#include "core/session.h"
#include "tools/help_file.h"

namespace velor {

std::string inputPlace(const Session& s) {
  const ControlRecord& c = s.ctl;
  std::string line = std::to_string(c.commandStartLine);
  // The command file by the name it was opened with, which may be longer
  // than the 30 characters of the name field.
  if (c.inputUnit == kCommandUnit)
    return (s.files.command.isOpen() ? s.files.command.path() : c.inputName.str()) + ":" + line;
  return "keyboard:" + line;
}

void tellStderr(Session& s, std::string_view text) {
  if (!s.diagnostics || !s.screen.con.headless()) return;
  // Standard error is UTF-8 like the print file: the marker of a companion
  // name in a message is a code-page byte.
  *s.diagnostics << "velor: " << inputPlace(s) << ": " << cp437ToUtf8(text) << "\n";
  s.diagnostics->flush();
}

void reportWarning(Session& s, std::string_view text) {
  ++s.ctl.warnings;
  report(s, "(1X,'WARNING: ',A)", std::string(text));
  tellStderr(s, "warning: " + std::string(text));
}

std::string codeSummary(Session& s, int code) {
  std::string prefix = "error " + std::to_string(code);
  std::optional<help::HelpFile> file;
  if (s.ctl.helpPresent && s.files.help) file = help::HelpFile::read(s.files.help);
  if (file && file->hasHeader()) {
    if (const help::Message* m = file->messageFor(code); m && !m->lines.empty()) {
      std::string_view first = m->lines.front();
      size_t from = first.find_first_not_of(' ');
      size_t to = first.find_last_not_of(' ');
      first = from == std::string_view::npos ? std::string_view() : first.substr(from, to - from + 1);
      // Messages that already begin with their code are used as they stand.
      if (first.compare(0, prefix.size() + 1, prefix + ":") == 0) return std::string(first);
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
