// Man pages from the help source: a roff template whose "@insert TITLE"
// lines are replaced by the text of the help topic of that title, so that
// the manual pages say what the on-line help and docs/commands.md say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/help_compiler.h"

namespace velor::help {

// Roff for the lines of one topic: lines that begin in column 1 are filled
// text, indented lines are kept as they stand (no-fill), and a blank line
// starts a new paragraph.  Backslashes, hyphens, leading dots and non-ASCII
// characters are escaped.
std::string roffOfLines(const std::vector<std::string>& lines);

// Expands the template; false with the errors (an unknown topic title or
// text, by template line) when it cannot.  A line
//   @insert TITLE | from "TEXT" | before "TEXT"
// takes the part of the topic from its first line beginning with the from
// text (leading blanks aside) to the next line beginning with the before
// text, that line left out; either bound may be left out.
bool buildManPage(const HelpSource& src, std::string_view templ, std::string& out,
                  std::vector<CompileError>& errors);

}  // namespace velor::help
