// Matrix assignment statements such as " C = A*B' + D".
#pragma once

namespace velor {

struct Session;

// Normalises cmdLine in place (unary minus, the blank after the target).
void prepareStatement(Session& s);
// Compiles and evaluates the statement; 0 done, 1 stopped (errors queued).
// On failure every matrix the statement created is removed again.
int evaluateStatement(Session& s);
// Negation in the manner of a handler: slot 1 holds the operand, slot 2
// names the result.  0 done, 1 stopped (errors queued).
int negateMatrix(Session& s);

}  // namespace velor
