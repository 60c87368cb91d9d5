#include "console/headless_console.h"

#include <istream>
#include <ostream>

namespace velor {

HeadlessConsole::HeadlessConsole(std::istream& in, std::ostream* out, int rows)
    : in_(in), out_(out), rows_(rows) {
  // Nothing to repaint: the grid in memory is the screen.
  tracksChanges_ = false;
}

Key HeadlessConsole::keyFromLine(std::string_view line) {
  struct Named {
    std::string_view name;
    uint8_t scan;
    char ch;
  };
  static constexpr Named kNamed[] = {
      {"<Esc>", scan::kEsc, 27},     {"<Up>", scan::kUp, 0},       {"<Down>", scan::kDown, 0},
      {"<Left>", scan::kLeft, 0},    {"<Right>", scan::kRight, 0}, {"<Home>", scan::kHome, 0},
      {"<End>", scan::kEnd, 0},      {"<PgUp>", scan::kPgUp, 0},   {"<PgDn>", scan::kPgDn, 0},
      {"<Enter>", scan::kEnter, 13}, {"<Tab>", scan::kTab, 9},     {"<Ins>", scan::kIns, 0},
      {"<Del>", scan::kDel, 0},      {"<Backspace>", scan::kBackspace, 8}};
  if (line.empty()) return Key{scan::kEnter, 13};
  for (const auto& n : kNamed)
    if (line == n.name) return Key{n.scan, n.ch};
  char c = line[0];
  return Key{scan::forChar(c), c};
}

static bool nextLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::optional<Key> HeadlessConsole::readKey() {
  std::string line;
  if (!nextLine(in_, line)) return std::nullopt;
  return keyFromLine(line);
}

std::optional<std::string> HeadlessConsole::readLine(int maxLen) {
  std::string line;
  if (!nextLine(in_, line)) return std::nullopt;
  line = utf8ToCp437(line);
  if (maxLen >= 0 && static_cast<int>(line.size()) > maxLen) line.resize(maxLen);
  // Tabs and other control characters would garble the fixed columns.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  write(line);
  return line;
}

void HeadlessConsole::transcript(std::string_view line) {
  if (!out_) return;
  size_t end = line.find_last_not_of(' ');
  std::string_view trimmed = end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
  bool plain = true;
  for (char c : trimmed)
    if (static_cast<unsigned char>(c) >= 127 || static_cast<unsigned char>(c) < 32) {
      plain = false;
      break;
    }
  if (plain) {
    out_->write(trimmed.data(), static_cast<std::streamsize>(trimmed.size()));
  } else {
    const std::string u = cp437ToUtf8(trimmed);
    out_->write(u.data(), static_cast<std::streamsize>(u.size()));
  }
  out_->put('\n');
}

void HeadlessConsole::flush() {
  if (out_) out_->flush();
}

}  // namespace velor
