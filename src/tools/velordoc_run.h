// VELORdoc's screen: the help file of VELOR shown on a screen of its own,
// without the interpreter (the program's main is in src/velordoc).
#pragma once

#include <string>

namespace velor {

class Console;

constexpr const char* kVelordocVersion = "01.00.16";
// File that P (print) in a topic view appends to, in the current directory.
constexpr const char* kVelordocPrintFile = "velordoc.prt";

// Runs the topic list and topic views over the help file at helpPath on the
// console, P appending to printPath.  Returns 0, or 1 when the help file
// cannot be read (nothing is shown then).
int runVelordoc(Console& con, const std::string& helpPath, const std::string& printPath);

// The line that ends the program.
std::string velordocBanner();

}  // namespace velor
