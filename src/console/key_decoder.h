// Terminal input to PC keys: the escape sequences of the common terminal
// encodings (ANSI cursor keys, VT220 editing keys, the linux console's
// function keys, rxvt's, the keypad in application mode) decoded without
// help from the terminal description, so that a key means the same whatever
// TERM says.  Shared by every backend that reads a terminal.
#pragma once

#include <string_view>

#include "console/console.h"

namespace velor {

// Scan codes of the function keys (ch 0), as the PC keyboard reports them.
namespace scan {
constexpr uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
}  // namespace scan

// How many characters after an Esc make up the sequence: n > 0 when the
// first n characters of `afterEsc` form a whole sequence (known or not),
// 0 while more are needed, -1 when its first character starts no sequence
// (the Esc is the Esc key, and the character a key of its own).  An
// application string (Esc _ ... Esc \) is one sequence.
int escapeSequenceLength(std::u32string_view afterEsc);

// The PC key of a whole sequence (the characters after the Esc); a sequence
// with no PC meaning gives scan 0 and ch 0, and is to be swallowed.
Key keyFromEscapeSequence(std::u32string_view afterEsc);

// PC key of one character code below 256 (ASCII, a control character or a
// code-page-437 byte): Enter for CR and LF, Backspace for ^H and ^?, Esc,
// Tab, Ctrl + letter as the letter's key with the control character.
Key keyFromCharacter(int code);

}  // namespace velor
