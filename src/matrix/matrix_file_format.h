// The matrix file forms of readfile and writefile (binary, named text and
// short-name text), the unformatted sequential record framing shared with
// the FE model file, and the rules that choose the file and the form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace velor::mfile {

// --- Unformatted sequential records ----------------------------------------
// Each record is framed by its length in bytes as a 4-byte little-endian
// integer before and after it (the common Fortran convention).
constexpr int kMarkerBytes = 4;

// Appends one framed record to `out`.
void appendRecord(std::string& out, std::string_view payload);

// Splits a file into exactly `count` framed records.  False (with the
// reason) when a marker is missing or disagrees with its partner, a record
// runs past the end of the file, or bytes follow the last record.
bool splitRecords(std::string_view file, int count, std::vector<std::string_view>& records,
                  std::string* why);

// --- The matrix a file carries ----------------------------------------------
constexpr int kNameChars = 10;   // names in the binary and named text forms
constexpr int kShortNameChars = 4;
constexpr int kMaxDim = 127;

struct MatrixImage {
  std::string name;              // blank padded to 10 (4 in the short-name form)
  int rows = 0, cols = 0;
  int attr = 0;                  // the attribute byte; 0 in the short-name form
  std::vector<float> values;     // rows * cols, column by column
};

enum class Form { Binary, NamedText, ShortText };

// Record 1 of the binary form: rows, columns and attribute as 16-bit
// little-endian integers, then the 10-character name.
namespace bin {
constexpr int kRows = 0, kCols = 2, kAttr = 4, kName = 6, kHeaderBytes = 16;
static_assert(kName + kNameChars == kHeaderBytes);
static_assert(kCols == kRows + 2 && kAttr == kCols + 2 && kName == kAttr + 2);
}  // namespace bin

// Layouts of the text forms.
namespace text {
constexpr std::string_view kNamedHeader = "(4X,3I4,2X,A10)";
constexpr std::string_view kShortHeader = "(A4,2I4)";
constexpr std::string_view kDoubleValues = "(4Z18.16)";   // written by both text forms
constexpr int kDoubleWidth = 18, kDoublesPerLine = 4, kDoubleDigits = 16;
constexpr int kFloatWidth = 9, kFloatsPerLine = 8, kFloatDigits = 8;  // short-name files of other programs
constexpr int kNamedNameColumn = 19;                          // 4X + 3I4 + 2X, then the name
static_assert(kNamedNameColumn == 4 + 3 * 4 + 2 + 1);
}  // namespace text

// The file contents of a matrix in a form.  The short-name form writes the
// first 4 characters of image.name and no attribute.
std::string encode(Form form, const MatrixImage& image);

// Reads a file of the form.  False (with the reason, image unchanged) for
// anything that is not exactly a matrix of that form: bad framing, sizes
// outside 1..127, a value count that disagrees with rows x columns, missing
// or extra text, non-hexadecimal digits, a double outside the float range.
// The short-name form reads both 9-character float fields (8 per line) and
// the 18-character double fields (4 per line) it writes, told apart by the
// end column of the first value field.
bool decode(Form form, std::string_view file, MatrixImage& image, std::string* why);

// The bit pattern of the double a float widens to, and back (NaN payloads
// are kept bit for bit).  doubleToFloat refuses a finite double that lies
// beyond the float range.
uint64_t floatBitsToDoubleBits(uint32_t f);
bool doubleBitsToFloatBits(uint64_t d, uint32_t& f);

// --- Choosing the file and the form -------------------------------------------
struct Choice {
  enum class Action { Read, Write, Refuse };
  Action action = Action::Refuse;
  err::Code error{};               // with Refuse: the error code
  std::string path;
  Form form = Form::Binary;
  bool mayReplace = false;     // a write that may overwrite an existing file
  err::Code existsError{};         // with Write: the code when the file appears meanwhile
};

// The rules of readfile (writing = false) and writefile: N is the operand
// name's significant part, F the file name (empty when none was given),
// slash whether the command word carried "/", matrixExists whether operand 1
// exists, exists() whether a file of a name exists.
Choice chooseFile(bool writing, bool slash, std::string_view N, std::string_view F, bool matrixExists,
                  const std::function<bool(const std::string&)>& exists);

}  // namespace velor::mfile
