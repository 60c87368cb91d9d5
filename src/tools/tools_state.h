// State of the full-screen tools (help viewer, review viewer, error menu).
#pragma once

namespace velor {

struct ToolsState {
  // Byte offset in the print file of the first line of the newest report
  // told in the command window (-1: none yet); the review of the print
  // file opens there.
  long newestOutput = -1;
};

}  // namespace velor
