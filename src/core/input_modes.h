// Input modes: file input, step-by-step and interactive, and autopause.
#pragma once

namespace velor {

struct Session;

// Called before each line is read or shown while autopause is armed.
void autopauseCheck(Session& s);
// Offers the file line in cmdLine: 0 run cmdLine as it now stands, 2 skip
// the line.  (The end of the keyboard input throws EndOfInput.)
int stepByStepMenu(Session& s);
// The mode menu (menu line 3), as "mode" and the other menus run it.
void modeMenu(Session& s);
// The autopause menu (menu line 9).
void autopauseMenu(Session& s);

// What step-by-step and fileinput say when no command file is open.
inline constexpr const char* kNoCommandFile = " No command file is open; input stays at the keyboard.";

}  // namespace velor
