// The command reader: input lines from the keyboard or the command file,
// comments, brackets, command-word recognition, tokens, operand loading.
#pragma once

#include <optional>
#include <string_view>

namespace velor {

struct Session;
struct ControlRecord;

// Reads the next command: 0 = ready (cmdNumber set, arguments parsed,
// operands loaded), 1 = failed with codes queued.
int readCommand(Session& s);
// Reads the next input line into cmdLine: 0 = done, 1 = failed.
int getLine(Session& s);
// Splits argLine into arguments.  Mode 0 tokenizes argLine as it stands;
// mode 1 first reads the next input line into it.  0 = done, 1 = the text is
// a data terminator ("*" or "end") or the input ended (61 queued), 2 =
// stopped on an error.
int tokenize(Session& s, int mode);
// Overwrites mfem, mnfem, nfem and nfem1 in text[0..n) by their values.
void substituteFeSymbols(Session& s, char* text, int n);
// Writes a data line read by tokenize(1) to the print file and the command
// window, as every input line is.
void echoDataLine(Session& s);
// The command the first word of a line selects, as readCommand would
// recognise it (case and a "/" option do not matter); 0 when it selects
// none, also for a line that begins with a blank.
int commandWordOfLine(std::string_view line);
// The value a matrix made from the size given on the command line starts
// with: the line's one real value where the command takes it ("define"),
// else none.
std::optional<float> sizedOperandFill(const ControlRecord& c);
// Moves the command file back over the data line just read by tokenize(1),
// so that it is read again as the next command.
void pushBackDataLine(Session& s);
// Tells that a matrix name as typed is longer than the 10 characters a
// name keeps; nothing for a name that fits.
void warnNameCut(Session& s, std::string_view typed);

}  // namespace velor
