// Chooses the console backend for a run.
#pragma once

#include <iosfwd>
#include <memory>

#include "console/console.h"

namespace velor {

// The full-screen terminal console when stdin and stdout are both terminals
// (and curses can drive them) and headless running is not forced; the line
// console on terminals that cannot place the cursor; otherwise the scripted
// console reading keys and lines from in, its transcript to out.
std::unique_ptr<Console> makeConsole(std::istream& in, std::ostream& out, bool forceHeadless);

}  // namespace velor
