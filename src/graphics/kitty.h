// The kitty graphics protocol (kitty, Ghostty, WezTerm): the question that
// tells whether a terminal shows such pictures, and a PNG picture sent
// through it in base64 chunks.
#pragma once

#include <string>
#include <string_view>

namespace velor {

// The question: a 1 x 1 picture only queried, never stored or shown.  A
// terminal that speaks the protocol answers "ESC _ G i=<id> ; OK ESC \";
// others ignore it.
constexpr int kKittyQueryId = 31;
std::string kittyQuery();
// Is this graphics answer (the whole "ESC _ G ... ESC \") the OK of the
// question above?
bool kittyAnswerOk(std::string_view answer);

// Appends the commands that transmit the PNG picture as image `id` and
// show it at the cursor, the cursor left where it is and no answer asked
// for; cols and rows (both > 0) scale the picture to that many cells, 0
// shows it at its own size.
void appendKittyPng(std::string_view png, int id, int cols, int rows, std::string& out);
// Appends the command that removes image `id` with its data.
void appendKittyDelete(int id, std::string& out);

// Standard base64 (with padding) of bytes.
std::string base64(std::string_view bytes);

}  // namespace velor
