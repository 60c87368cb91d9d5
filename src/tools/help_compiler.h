// The help compiler: turns the readable help source (help/velor_help.txt)
// into the binary help file, and into the Markdown command reference, so
// that the manual and the on-line help come from one text.
//
// Source syntax, line by line:
//   # ...                 a comment (only in column 1)
//   @topic TITLE          starts a topic (title of at most 20 characters)
//   @message CODE ...     starts the message of one or more error codes
//   @see TITLE, TITLE     the related topics of the message (at most five;
//                         a title may itself hold commas)
//   \TEXT                 a text line that begins with @, # or \ (or a
//                         blank line kept at the start or end of a block)
//   anything else         a text line of the current topic or message
// Blank lines at the start and end of a block are dropped.  Text is UTF-8
// with characters of code page 437 only; no tabs.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velor::help {

struct SourceTopic {
  std::string title;
  std::vector<std::string> lines;  // UTF-8, as written
  int sourceLine = 0;
};

struct SourceMessage {
  std::vector<int> codes;
  std::vector<std::string> lines;
  std::vector<std::string> seeTitles;
  std::array<int, 5> related{};     // topic numbers, 0 = none
  int sourceLine = 0;
};

struct HelpSource {
  std::vector<SourceTopic> topics;     // topic k is topics[k - 1]
  std::vector<SourceMessage> messages; // in source order
};

struct CompileError {
  int line = 0;  // source line, 0 when it concerns the whole source
  std::string text;
};

// Parses and checks every limit; returns false with the errors (in line
// order) when the source cannot be compiled.
bool parseHelpSource(std::string_view text, HelpSource& out, std::vector<CompileError>& errors);

// The help-file bytes of a checked source.
std::string buildHelpFile(const HelpSource& src);

// The Markdown reference of a checked source.
std::string buildMarkdown(const HelpSource& src);

// Error text as the compiler prints it: "FILE:LINE: TEXT".
std::string describe(const CompileError& e, std::string_view fileName);

}  // namespace velor::help
