// Input modes: file input, step-by-step and interactive, and autopause.
#pragma once

namespace velor {

struct Session;

// Called before each line is read or shown while autopause is armed.
void autopauseCheck(Session& s);
// Offers the file line in cmdLine: 0 run it, 1 keyboard input ended, 2 skip.
int stepByStepMenu(Session& s);

}  // namespace velor
