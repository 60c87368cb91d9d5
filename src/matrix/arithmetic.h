// The matrix arithmetic the commands and the assignment statements share,
// each with what it needs passed in: operands in the slots, the choice as a
// parameter.
#pragma once

namespace velor {

struct Session;

enum class SumKind { Add, Subtract };
// C = A + B or C = A - B: A, B and the result name C in slots 1, 2 and 3.
// 0 done, 1 stopped with errors queued.
int addMatrices(Session& s, SumKind kind);

// Which way duplicate copies: decided from the operands (the one that
// exists, else the one a command made onto the other, else the user is
// asked), or fixed.
enum class CopyDirection { Decide, SecondOntoFirst, FirstOntoSecond };
// Copies between the matrices of slots 1 and 2.  0 done, 1 stopped.
int duplicateMatrix(Session& s, CopyDirection direction);

}  // namespace velor
