// The review viewer: paging through the command file, the print file or a
// named text file.
#pragma once

namespace velor {

struct Session;

// Review variants (the command table's variant codes).
constexpr int kReviewFile = 3, kReviewOutput = 4, kReviewInput = 5;

// Pages through the file of the variant (the error menu's I and O).  For the
// command file the user may move the reading position (Mark); afterwards the
// command file is positioned so that reading continues after that position.
// Returns 1 when the named file of reviewfile does not exist (error 70
// queued), else 0.
int reviewViewer(Session& s, int variant);

}  // namespace velor
