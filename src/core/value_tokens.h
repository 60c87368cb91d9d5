// Number-like tokens where a real value belongs: an integer ("10") or digits
// with an exponent but no point ("2E8", which the tokenizer takes for a
// name).  Both read as no value at all, so the commands that expect a value
// say what was typed and how to write it, instead of storing a zero.
#pragma once

#include <string>
#include <string_view>

namespace velor {

struct Session;

// What to say of a token typed where a value belongs:
//   "10"  -> "10 is an integer: a value needs a decimal point, 10.0"
//   "2E8" -> "2E8 is not a number: write 2.0E8"
// Empty for a token that is neither (a real, a word, a bit pattern).
std::string valueWithoutPointMessage(std::string_view token);

// True when the token is digits with an exponent but no point ("2E8",
// "-1e-3"): a number to the reader of the line, a name to the tokenizer.
bool isExponentWithoutPoint(std::string_view token);

// The text of integer argument k (1-based) as typed on the line that holds
// it; its decimal value when that line no longer stands in the buffers.
std::string integerArgText(const Session& s, int k);
// The text of name argument k as typed (the name field keeps 10 characters).
std::string nameArgText(const Session& s, int k);

// The line is refused: the message goes to the print file and the window,
// and to standard error at the line's place; err::kValueWithoutPoint is
// queued.  `line` is the input line that holds the token, 0 for the line of
// the command.  Returns 1.
int refuseValueWithoutPoint(Session& s, std::string_view token, int line = 0);
// The command goes on: the message is reported as a warning.
void warnValueWithoutPoint(Session& s, std::string_view token);

}  // namespace velor
