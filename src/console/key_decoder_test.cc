#include "console/key_decoder.h"

#include <string>

#include <gtest/gtest.h>

namespace velor {
namespace {

// The sequences as terminals send them, after the Esc.
TEST(KeyDecoder, DecodesEveryCommonEncodingOfTheNavigationKeys) {
  struct Case {
    std::u32string seq;
    uint8_t scan;
    char ch;
  };
  const Case cases[] = {
      // Home and End: tmux and VT220, xterm normal and application mode, rxvt.
      {U"[1~", scan::kHome, 0}, {U"[4~", scan::kEnd, 0},
      {U"[H", scan::kHome, 0},  {U"[F", scan::kEnd, 0},
      {U"OH", scan::kHome, 0},  {U"OF", scan::kEnd, 0},
      {U"[7~", scan::kHome, 0}, {U"[8~", scan::kEnd, 0},
      // Cursor keys in both modes, with modifiers, rxvt's shifted forms.
      {U"[A", scan::kUp, 0},    {U"OA", scan::kUp, 0},     {U"[1;5A", scan::kUp, 0},
      {U"[B", scan::kDown, 0},  {U"OB", scan::kDown, 0},   {U"[b", scan::kDown, 0},
      {U"[C", scan::kRight, 0}, {U"OC", scan::kRight, 0},  {U"Oc", scan::kRight, 0},
      {U"[D", scan::kLeft, 0},  {U"OD", scan::kLeft, 0},   {U"[1;2D", scan::kLeft, 0},
      {U"[1;5H", scan::kHome, 0}, {U"[4;2~", scan::kEnd, 0},
      // The editing keys.
      {U"[2~", scan::kIns, 0},  {U"[3~", scan::kDel, 0},   {U"[3;5~", scan::kDel, 0},
      {U"[5~", scan::kPgUp, 0}, {U"[6~", scan::kPgDn, 0},
      // Function keys: xterm, VT220, the linux console.
      {U"OP", scan::kF1, 0},    {U"OS", 62, 0},            {U"[1;2P", scan::kF1, 0},
      {U"[11~", scan::kF1, 0},  {U"[15~", 63, 0},          {U"[17~", 64, 0},
      {U"[21~", scan::kF10, 0}, {U"[23~", scan::kF11, 0},  {U"[24~", scan::kF12, 0},
      {U"[[A", scan::kF1, 0},   {U"[[E", 63, 0},
      {U"[Z", scan::kTab, 0},
      // The keypad in application mode: the keys as labelled.
      {U"Op", 11, '0'},         {U"Oq", 2, '1'},           {U"Oy", 10, '9'},
      {U"On", 52, '.'},         {U"OM", scan::kEnter, 13}, {U"Ok", 0, '+'},
      {U"Om", 12, '-'},         {U"Oj", 0, '*'},           {U"Oo", 53, '/'},
  };
  for (const auto& c : cases) {
    std::string shown(c.seq.begin(), c.seq.end());
    ASSERT_EQ(escapeSequenceLength(c.seq), static_cast<int>(c.seq.size())) << shown;
    Key k = keyFromEscapeSequence(c.seq);
    EXPECT_EQ(k.scan, c.scan) << shown;
    EXPECT_EQ(k.ch, c.ch) << shown;
  }
}

TEST(KeyDecoder, UnknownSequencesAreWholeAndMeanNothing) {
  // Each is one sequence to be swallowed, never Esc plus typed characters.
  for (std::u32string seq : {U"[200~", U"[201~", U"[99~", U"[?1;2c", U"[>0;95;0c", U"[I", U"[O",
                             U"[E", U"[1;5E", U"OE", U"[[Z", U"[M !!", U"[25~",
                             // graphics-protocol answers, to the terminator
                             U"_Gi=31;OK\x1b\\", U"_Gi=1;ENOENT:no such image\x07"}) {
    std::string shown(seq.begin(), seq.end());
    EXPECT_EQ(escapeSequenceLength(seq), static_cast<int>(seq.size())) << shown;
    Key k = keyFromEscapeSequence(seq);
    EXPECT_EQ(k.scan, 0) << shown;
    EXPECT_EQ(k.ch, 0) << shown;
  }
}

TEST(KeyDecoder, TellsWhenASequenceIsIncompleteOrBroken) {
  for (std::u32string part : {U"", U"[", U"[1", U"[1;", U"[1;5", U"O", U"[[", U"[M", U"[M !", U"_", U"_Gi=31;OK",
                              U"_Gi=31;OK\x1b"})
    EXPECT_EQ(escapeSequenceLength(part), 0) << std::string(part.begin(), part.end());
  // A control character or a second Esc cannot be inside a sequence: the
  // sequence ends before it, and the character is read again.
  EXPECT_EQ(escapeSequenceLength(U"[1\r"), 2);
  EXPECT_EQ(escapeSequenceLength(U"[\x1b"), 1);
  EXPECT_EQ(escapeSequenceLength(U"O\x7f"), 1);
  // A character that starts no sequence leaves the Esc on its own (Alt + x,
  // or x typed quickly after Esc).
  EXPECT_EQ(escapeSequenceLength(U"x"), -1);
  EXPECT_EQ(escapeSequenceLength(U"\u00e9"), -1);
  EXPECT_EQ(escapeSequenceLength(U"\r"), -1);
  // An application string broken by an Esc that does not end it stops
  // before that Esc.
  EXPECT_EQ(escapeSequenceLength(U"_Gi\x1b[A"), 3);
  // The rest after a whole sequence is not part of it.
  EXPECT_EQ(escapeSequenceLength(U"[4~abc"), 3);
}

TEST(KeyDecoder, MapsCharactersToPcKeys) {
  struct Case {
    int code;
    uint8_t scan;
    char ch;
  };
  const Case cases[] = {{13, 28, 13}, {10, 28, 13}, {8, 14, 8},    {127, 14, 8},   {9, 15, 9},
                        {27, 1, 27},  {'a', 30, 'a'}, {'Q', 16, 'Q'}, {3, 46, 3},   {220, 0, '\xDC'},
                        {0, 0, 0},    {256, 0, 0}};
  for (const auto& c : cases) {
    Key k = keyFromCharacter(c.code);
    EXPECT_EQ(k.scan, c.scan) << c.code;
    EXPECT_EQ(k.ch, c.ch) << c.code;
  }
}

}  // namespace
}  // namespace velor
