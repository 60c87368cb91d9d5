/*
 * Builds and checks the escape strings of the kitty graphics protocol as plain text, with no
 * terminal input or output of its own. The append functions add to the caller's string, and a PNG
 * passes through base64 before it is cut into commands. The query and the check of its answer
 * share kKittyQueryId, so the two must change together.
 */
#include "graphics/kitty.h"

#include <algorithm>
#include <cstdint>

namespace velor {

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts through uint8_t keep bytes from 0x80 up from being sign-extended into the other
    // bytes' bits.
    const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left: "f" (0x66) gives digits 25 and 32, "Zg", then "==".
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kittyQuery() {
  // One RGB pixel (three zero bytes), transmitted directly, only queried.
  return "\x1b_Gi=" + std::to_string(kKittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
}

bool kittyAnswerOk(std::string_view answer) {
  const std::string ok = "\x1b_Gi=" + std::to_string(kKittyQueryId) + ";OK";
  if (answer.substr(0, ok.size()) != ok) return false;
  const std::string_view rest = answer.substr(ok.size());
  return rest == "\x1b\\" || rest == "\x07";
}

void appendKittyPng(std::string_view png, int id, int cols, int rows, std::string& out) {
  // The protocol takes at most 4096 bytes of base64 a command.
  constexpr size_t kChunk = 4096;
  const std::string data = base64(png);
  std::string keys = "a=T,f=100,t=d,q=2,C=1,i=" + std::to_string(id);
  if (cols > 0 && rows > 0) keys += ",c=" + std::to_string(cols) + ",r=" + std::to_string(rows);
  size_t at = 0;
  // Runs once even for empty data; 4096 is a multiple of 4, so no base64 group is split.
  do {
    const size_t n = std::min(kChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += "\x1b_G";
    if (at == 0) out += keys + ",";
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, n);
    out += "\x1b\\";
    at += n;
  } while (at < data.size());
}

void appendKittyDelete(int id, std::string& out) {
  out += "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\";
}

}  // namespace velor
