// The review viewer: paging through the command file, the print file or a
// named text file.
#pragma once

namespace velor {

struct Session;

// Review variants (the command table's variant codes).
constexpr int kReviewFile = 3, kReviewOutput = 4, kReviewInput = 5;

// Pages through the file of the variant (the error menu's I and O).
void reviewViewer(Session& s, int variant);

}  // namespace velor
