#include "core/format.h"

namespace velor::fmt {
// Placeholder until the engine lands.
std::vector<std::string> formatRecords(std::string_view layout, std::span<const Arg>) {
  return {std::string(layout)};
}
std::string format(std::string_view layout, std::span<const Arg> args) {
  std::string out;
  for (auto& r : formatRecords(layout, args)) {
    if (!out.empty()) out += '\n';
    out += r;
  }
  return out;
}
std::optional<int64_t> readInteger(std::string_view) { return std::nullopt; }
std::optional<double> readReal(std::string_view) { return std::nullopt; }
}  // namespace velor::fmt
