// Warnings: what a command reports without stopping.  A code queued by a
// command that then goes on, or a condition a command notices but works
// around, reaches the user at once, in the print file and the command
// window (and on standard error in a headless run), without the error menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velor {

struct Session;

// "FILE:LINE" of the line being run: the command file and its line number,
// or "keyboard:N" for the N-th line typed.
std::string inputPlace(const Session& s);
// "FILE:LINE" of another line of the same input (a data line of the command).
std::string inputPlaceOfLine(const Session& s, int line);
// In a headless run, writes "velor: FILE:LINE: text" to the session's
// diagnostics stream (standard error); nothing on the full-screen terminal.
void tellStderr(Session& s, std::string_view text);
// As tellStderr, at the given line of the input (a data line of the command).
void tellStderrAtLine(Session& s, int line, std::string_view text);
// The pieces of text, broken at blanks, none longer than width (a longer
// word is cut), after a comma, colon or semicolon where one lies in the
// second half of the piece; blanks at a break are dropped.  Empty text is
// one piece.
std::vector<std::string_view> wrapAtBlanks(std::string_view text, size_t width);
// " WARNING: text" to the print file and the command window, a text longer
// than the window's 79 columns broken at blanks into lines indented under
// it; counted for the exit status and told to standard error whole, as
// "warning: text".
void reportWarning(Session& s, std::string_view text);
// The first sentence of code's message in the help file, as "error N: text"
// (the bare "error N" when the help file has no message for it).
std::string codeSummary(Session& s, int code);
// Reports every queued code as a warning and empties the queue.
void reportQueuedCodes(Session& s);

}  // namespace velor
