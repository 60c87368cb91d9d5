#include "console/key_decoder.h"

#include <string>

namespace velor {

namespace {

bool isFinal(char32_t c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate characters of a control sequence.
bool isInner(char32_t c) { return c >= 0x20 && c <= 0x3F; }

constexpr Key kNone{};
constexpr Key key(uint8_t s) { return Key{s, 0}; }

Key functionKey(int n) {
  if (n >= 1 && n <= 10) return key(static_cast<uint8_t>(scan::kF1 + n - 1));
  if (n == 11) return key(scan::kF11);
  if (n == 12) return key(scan::kF12);
  return kNone;
}

// The first number of a parameter string ("1;5" gives 1); 0 when none.
int firstNumber(std::u32string_view params) {
  int n = 0;
  for (char32_t c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<int>(c - '0');
    if (n > 10000) break;
  }
  return n;
}

// ESC [ n ~ : the VT220 editing keypad and function keys.
Key tildeKey(int n) {
  switch (n) {
    case 1: case 7: return key(scan::kHome);
    case 2: return key(scan::kIns);
    case 3: return key(scan::kDel);
    case 4: case 8: return key(scan::kEnd);
    case 5: return key(scan::kPgUp);
    case 6: return key(scan::kPgDn);
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
    case 23: case 24: return functionKey(n - 12);
    default: return kNone;  // paste markers, F13 and above, unknown
  }
}

// The final letter shared by ESC [ and ESC O: cursor keys, Home, End, F1..F4.
Key letterKey(char32_t f) {
  switch (f) {
    case 'A': case 'a': return key(scan::kUp);      // lower case: rxvt with Ctrl/Shift
    case 'B': case 'b': return key(scan::kDown);
    case 'C': case 'c': return key(scan::kRight);
    case 'D': case 'd': return key(scan::kLeft);
    case 'H': return key(scan::kHome);
    case 'F': return key(scan::kEnd);
    case 'P': case 'Q': case 'R': case 'S': return functionKey(static_cast<int>(f - 'P') + 1);
    case 'Z': return key(scan::kTab);  // Shift-Tab
    default: return kNone;
  }
}

// ESC O x of the keypad in application mode: the key as it is labelled.
Key keypadKey(char32_t f) {
  if (f >= 'p' && f <= 'y') return keyFromCharacter(static_cast<int>('0' + (f - 'p')));
  switch (f) {
    case 'M': return Key{scan::kEnter, 13};
    case 'j': return keyFromCharacter('*');
    case 'k': return keyFromCharacter('+');
    case 'l': return keyFromCharacter(',');
    case 'm': return keyFromCharacter('-');
    case 'n': return keyFromCharacter('.');
    case 'o': return keyFromCharacter('/');
    case 'X': return keyFromCharacter('=');
    default: return letterKey(f);
  }
}

}  // namespace

int escapeSequenceLength(std::u32string_view s) {
  if (s.empty()) return 0;
  const char32_t intro = s[0];
  if (intro == '_') {
    // An application string (a graphics-protocol answer that came late):
    // up to its terminator, ESC \ or BEL, swallowed whole.
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == 0x07) return static_cast<int>(i + 1);
      if (s[i] == 27 && i + 1 < s.size()) return s[i + 1] == '\\' ? static_cast<int>(i + 2) : static_cast<int>(i);
    }
    return 0;
  }
  // Anything else starts no sequence: the Esc was the Esc key (Alt + a key
  // gives Esc, then the key; a key typed quickly after Esc is not lost).
  if (intro != '[' && intro != 'O') return -1;
  if (intro == '[' && s.size() >= 2 && s[1] == '[') return s.size() >= 3 ? 3 : 0;  // linux F1..F5
  if (intro == '[' && s.size() >= 2 && s[1] == 'M') return s.size() >= 5 ? 5 : 0;  // a mouse report
  for (size_t i = 1; i < s.size(); ++i) {
    if (isFinal(s[i])) return static_cast<int>(i + 1);
    // Anything else ends a broken sequence just before it; what came so far
    // is swallowed and the character is read again on its own.
    if (!isInner(s[i])) return static_cast<int>(i);
  }
  return 0;
}

Key keyFromEscapeSequence(std::u32string_view s) {
  if (s.size() < 2) return kNone;
  const char32_t f = s.back();
  if (!isFinal(f)) return kNone;
  const std::u32string_view params = s.substr(1, s.size() - 2);
  if (s[0] == 'O') return params.find_first_not_of(U"0123456789;") == std::u32string_view::npos
                              ? keypadKey(f) : kNone;
  if (s[0] != '[') return kNone;
  if (s.size() == 3 && s[1] == '[') return f >= 'A' && f <= 'E' ? functionKey(static_cast<int>(f - 'A') + 1) : kNone;
  // Private sequences (ESC [ ? ..., ESC [ > ...) are replies, not keys.
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return kNone;
  if (params.find_first_not_of(U"0123456789;") != std::u32string_view::npos) return kNone;
  if (f == '~') return tildeKey(firstNumber(params));
  return letterKey(f);
}

Key keyFromCharacter(int code) {
  if (code <= 0 || code > 255) return kNone;
  switch (code) {
    case 10:
    case 13:
      return Key{scan::kEnter, 13};
    case 8:
    case 127:
      return Key{scan::kBackspace, 8};
    case 9:
      return Key{scan::kTab, 9};
    case 27:
      return Key{scan::kEsc, 27};
    case 28:
      return Key{scan::forChar('\\'), 28};
    case 29:
      return Key{scan::forChar(']'), 29};
    case 30:
      return Key{scan::forChar('6'), 30};
    case 31:
      return Key{scan::forChar('-'), 31};
    default:
      break;
  }
  if (code < 27)  // Ctrl + letter: the letter's key, the control character
    return Key{scan::forChar(static_cast<char>('a' + code - 1)), static_cast<char>(code)};
  if (code < 127) return Key{scan::forChar(static_cast<char>(code)), static_cast<char>(code)};
  // A code-page character with no key of its own (typed as Unicode).
  return Key{0, static_cast<char>(code)};
}

}  // namespace velor
