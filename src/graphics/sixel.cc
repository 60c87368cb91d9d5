#include "graphics/sixel.h"

#include <algorithm>
#include <vector>

namespace velor {

namespace {
void appendInt(std::string& out, int v) {
  char buf[12];
  int n = 0;
  if (v == 0) buf[n++] = '0';
  while (v > 0) {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  while (n > 0) out.push_back(buf[--n]);
}

// One run of identical sixel characters: the repeat introducer pays off from
// four characters on.
void appendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out.push_back('!');
    appendInt(out, count);
    out.push_back(sixel);
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

int percent(uint8_t v) { return (v * 100 + 127) / 255; }
}  // namespace

void encodeSixel(const IndexRaster& raster, int y0, int h,
                 const std::array<SixelColour, 16>& palette, std::string& out) {
  y0 = std::clamp(y0, 0, raster.height);
  h = std::clamp(h, 0, raster.height - y0);
  const int width = raster.width;
  // DCS P1=0 (aspect from the raster attributes), P2=1 (pixels not painted
  // keep what the terminal shows: every pixel is painted anyway), P3=0.
  out += "\x1bP0;1;0q\"1;1;";
  appendInt(out, width);
  out.push_back(';');
  appendInt(out, h);
  for (int c = 0; c < 16; ++c) {
    out.push_back('#');
    appendInt(out, c);
    out += ";2;";
    appendInt(out, percent(palette[c].r));
    out.push_back(';');
    appendInt(out, percent(palette[c].g));
    out.push_back(';');
    appendInt(out, percent(palette[c].b));
  }
  // Per band: the six-bit mask of every colour in every column, then one
  // pass per colour present, each ending where its last column is.
  std::vector<uint8_t> masks(static_cast<size_t>(16) * width);
  for (int band = 0; band < h; band += 6) {
    std::fill(masks.begin(), masks.end(), 0);
    uint32_t present = 0;
    const int rowsInBand = std::min(6, h - band);
    for (int k = 0; k < rowsInBand; ++k) {
      const uint8_t* row = raster.pixels + static_cast<size_t>(y0 + band + k) * raster.stride;
      const auto bit = static_cast<uint8_t>(1u << k);
      for (int x = 0; x < width; ++x) {
        const uint8_t c = row[x] & 15;
        masks[static_cast<size_t>(c) * width + x] |= bit;
        present |= 1u << c;
      }
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!(present & (1u << c))) continue;
      const uint8_t* m = &masks[static_cast<size_t>(c) * width];
      int end = width;
      while (end > 0 && m[end - 1] == 0) --end;
      if (!first) out.push_back('$');  // back to the band's first column
      first = false;
      out.push_back('#');
      appendInt(out, c);
      int x = 0;
      while (x < end) {
        int run = 1;
        while (x + run < end && m[x + run] == m[x]) ++run;
        appendRun(out, static_cast<char>('?' + m[x]), run);
        x += run;
      }
    }
    if (band + 6 < h) out.push_back('-');  // next band
  }
  out += "\x1b\\";
}

bool da1ReportsSixel(const std::string& answer) {
  // ESC [ ? class ; attribute ; ... c.  Attribute lists exist from the VT200
  // class (62) on; a VT100's "?1;Ps" carries option bits instead, where 4
  // means something else.
  if (answer.size() < 5 || answer.compare(0, 3, "\x1b[?") != 0 || answer.back() != 'c') return false;
  int value = -1, index = 0, deviceClass = 0;
  bool found = false;
  for (size_t i = 3; i < answer.size(); ++i) {
    const char ch = answer[i];
    if (ch >= '0' && ch <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      if (value > 100000) return false;
    } else if (ch == ';' || ch == 'c') {
      if (value < 0) return false;
      if (index == 0) deviceClass = value;
      else if (value == 4) found = true;
      ++index;
      value = -1;
      if (ch == 'c' && i + 1 != answer.size()) return false;
    } else {
      return false;
    }
  }
  return found && deviceClass >= 62;
}

TerminalReplies splitTerminalReplies(std::string_view bytes) {
  TerminalReplies r;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '_' && bytes[i + 2] == 'G') {
      // A graphics answer runs to the string terminator (ESC \ or BEL).
      size_t j = i + 3;
      while (j < bytes.size() && bytes[j] != '\x07' && !(bytes[j] == '\x1b' && j + 1 < bytes.size() && bytes[j + 1] == '\\'))
        ++j;
      if (j < bytes.size()) {
        const size_t end = bytes[j] == '\x07' ? j + 1 : j + 2;
        if (r.graphics.empty()) r.graphics = std::string(bytes.substr(i, end - i));
        i = end;
        continue;
      }
    }
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // A control sequence: parameters and intermediates, then a final byte.
      size_t j = i + 2;
      while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) >= 0x20 &&
             static_cast<uint8_t>(bytes[j]) < 0x40)
        ++j;
      if (j < bytes.size() && static_cast<uint8_t>(bytes[j]) >= 0x40 &&
          static_cast<uint8_t>(bytes[j]) <= 0x7E) {
        std::string_view seq = bytes.substr(i, j + 1 - i);
        if (seq.back() == 'c' && seq.size() > 3 && seq[2] == '?') {
          if (r.attributes.empty()) r.attributes = std::string(seq);
          i = j + 1;
          continue;
        }
        if (seq.back() == 'n' && seq.size() == 4 && seq[2] >= '0' && seq[2] <= '9') {
          r.status = true;
          i = j + 1;
          continue;
        }
      }
    }
    r.other.push_back(bytes[i]);
    ++i;
  }
  return r;
}

bool holdsStatusReply(std::string_view bytes) { return splitTerminalReplies(bytes).status; }

}  // namespace velor
