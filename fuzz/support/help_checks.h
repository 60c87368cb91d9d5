// The bounds every help-file accessor must keep, for any file.
#pragma once

#include "tools/help_file.h"

namespace velor::fuzz {

// Walks every topic, line and message (one past each end too); traps when
// an accessor reports something outside the file or the tables.
void requireHelpFileInBounds(const help::HelpFile& f);

}  // namespace velor::fuzz
