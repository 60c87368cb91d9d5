// State of the full-screen tools (help viewer, review viewer, error menu).
#pragma once

namespace velor {

struct ToolsState {};

}  // namespace velor
