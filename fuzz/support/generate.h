// Helpers of the targets that build a command file from the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velor::fuzz {

// Takes bytes from the input; zeros once it is used up.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  uint8_t next() { return pos_ < data_.size() ? static_cast<uint8_t>(data_[pos_++]) : 0; }
  bool done() const { return pos_ >= data_.size(); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Command lines that create matrix `name` (rows x cols) and enter the
// values value(p) in column order (p = 0 .. rows*cols-1).
template <class ValueOf>
std::string matrixLines(std::string_view name, int rows, int cols, ValueOf value) {
  std::string text = "define " + std::string(name) + " (" + std::to_string(rows) + "," + std::to_string(cols) + ")\n";
  text += "read " + std::string(name) + "\n";
  for (int i = 1; i <= rows; ++i) {
    text += " " + std::to_string(i) + " 1";
    for (int j = 1; j <= cols; ++j) text += " " + std::to_string(value((j - 1) * rows + (i - 1))) + ".0";
    text += "\n";
  }
  return text;
}

// What the keyboard answers after a failure when the input brings no key
// script: accept a duplicate, go on at a pause, leave the error menu and
// resume the command file; over and over.
std::string resumingKeys(int rounds);

}  // namespace velor::fuzz
