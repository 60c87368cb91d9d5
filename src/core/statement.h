// Matrix assignment statements such as " C = A*B' + D".
#pragma once

namespace velor {

struct Session;

// Normalises cmdLine in place (unary minus, the blank after the target).
void prepareStatement(Session& s);
// Compiles and evaluates the statement; 0 done, 1 stopped (errors queued).
int evaluateStatement(Session& s);

}  // namespace velor
