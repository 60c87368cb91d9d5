#include "core/value_tokens.h"

#include <algorithm>
#include <charconv>

#include "core/session.h"
#include "core/warnings.h"

namespace velor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at the start of text.
size_t digitRun(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  return n;
}

// Without its leading sign.
std::string_view unsigned_(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  return token;
}

bool isPlainInteger(std::string_view token) {
  const std::string_view digits = unsigned_(token);
  return !digits.empty() && digitRun(digits) == digits.size();
}

// The text of token t as it stands on the line that holds it: the command
// line for the tokens of its own line, else the line tokenized last.
std::string tokenText(const Session& s, int t) {
  const ControlRecord& c = s.ctl;
  if (t < 1 || t > c.nTokens) return {};
  const bool onCommandLine = c.firstLineTokens >= 0 && t <= c.firstLineTokens;
  const int from = std::clamp<int>(c.tokCol[t], 1, 80);
  std::string text(onCommandLine ? c.cmdLine.cols(from, 80) : c.argLine.cols(from, 82));
  return text.substr(0, text.find_first_of(" (),|"));
}

}  // namespace

bool isExponentWithoutPoint(std::string_view token) {
  std::string_view rest = unsigned_(token);
  const size_t mantissa = digitRun(rest);
  if (mantissa == 0 || mantissa >= rest.size() || (rest[mantissa] != 'E' && rest[mantissa] != 'e')) return false;
  rest.remove_prefix(mantissa + 1);
  rest = unsigned_(rest);
  return !rest.empty() && digitRun(rest) == rest.size();
}

std::string valueWithoutPointMessage(std::string_view token) {
  const std::string typed(token);
  if (isPlainInteger(token)) return typed + " is an integer: a value needs a decimal point, " + typed + ".0";
  if (isExponentWithoutPoint(token)) {
    const size_t e = token.find_first_of("Ee");
    return typed + " is not a number: write " + typed.substr(0, e) + ".0" + typed.substr(e);
  }
  return {};
}

std::string integerArgText(const Session& s, int k) {
  const ControlRecord& c = s.ctl;
  if (k < 1 || k > c.nInts) return {};
  const int value = c.argInts[k];
  std::string text = tokenText(s, std::abs(static_cast<int>(c.intTok[k])));
  // Another line may stand at those columns now: only the integer's own
  // spelling reads back as its value.
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  int typed = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), typed);
  if (isPlainInteger(text) && ec == std::errc() && end == digits.data() + digits.size() && typed == value)
    return text;
  return std::to_string(value);
}

std::string nameArgText(const Session& s, int k) {
  const ControlRecord& c = s.ctl;
  if (k < 1 || k > c.nNames) return {};
  const std::string field = c.argNames[k].str();
  std::string text = tokenText(s, c.nameTok[k]);
  return text.starts_with(field) ? text : field;
}

int refuseValueWithoutPoint(Session& s, std::string_view token, int line) {
  const std::string message = valueWithoutPointMessage(token);
  report(s, "(1X,'ERROR: ',A)", message);
  tellStderrAtLine(s, line > 0 ? line : s.ctl.commandStartLine, "error: " + message);
  return raiseError(s, err::kValueWithoutPoint);
}

void warnValueWithoutPoint(Session& s, std::string_view token) {
  reportWarning(s, valueWithoutPointMessage(token));
}

}  // namespace velor
