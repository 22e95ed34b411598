#include "platform/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/keyboard.h"

namespace varn::host {
namespace {

// Keys as the PC's buffer holds them: an extended key is 0 then its scan code.
class Recorder : public KeySink {
 public:
  void Key(std::uint8_t key) override { keys.push_back(key); }
  void ExtendedKey(std::uint8_t scanCode) override {
    keys.push_back(0);
    keys.push_back(scanCode);
  }
  std::vector<std::uint8_t> keys;
};

std::vector<std::uint8_t> Ext(std::uint8_t scanCode) { return {0, scanCode}; }

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::uint8_t> keys;  // after the lone-ESC wait is over
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"xterm F1", "\x1bOP", Ext(scan::kF1)},
      {"xterm F2", "\x1bOQ", Ext(scan::kF2)},
      {"xterm F3", "\x1bOR", Ext(scan::kF3)},
      {"xterm F4", "\x1bOS", Ext(scan::kF4)},
      {"vt220 F1", "\x1b[11~", Ext(scan::kF1)},
      {"vt220 F4", "\x1b[14~", Ext(scan::kF4)},
      {"F5", "\x1b[15~", Ext(scan::kF5)},
      {"F6", "\x1b[17~", Ext(scan::kF6)},
      {"F7", "\x1b[18~", Ext(scan::kF7)},
      {"F8", "\x1b[19~", Ext(scan::kF8)},
      {"F9", "\x1b[20~", Ext(scan::kF9)},
      {"F10", "\x1b[21~", Ext(scan::kF10)},
      {"Linux F1", "\x1b[[A", Ext(scan::kF1)},
      {"Linux F2", "\x1b[[B", Ext(scan::kF2)},
      {"Linux F3", "\x1b[[C", Ext(scan::kF3)},
      {"Linux F4", "\x1b[[D", Ext(scan::kF4)},
      {"Linux F5", "\x1b[[E", Ext(scan::kF5)},
      {"shifted F1", "\x1b[1;2P", Ext(scan::kF1)},
      {"ctrl F7", "\x1b[18;5~", Ext(scan::kF7)},
      {"up", "\x1b[A", Ext(scan::kUp)},
      {"down", "\x1b[B", Ext(scan::kDown)},
      {"right", "\x1b[C", Ext(scan::kRight)},
      {"left", "\x1b[D", Ext(scan::kLeft)},
      {"application up", "\x1bOA", Ext(scan::kUp)},
      {"ctrl left", "\x1b[1;5D", Ext(scan::kLeft)},
      {"xterm home", "\x1b[H", Ext(scan::kHome)},
      {"xterm end", "\x1b[F", Ext(scan::kEnd)},
      {"application home", "\x1bOH", Ext(scan::kHome)},
      {"Linux home", "\x1b[1~", Ext(scan::kHome)},
      {"Linux end", "\x1b[4~", Ext(scan::kEnd)},
      {"rxvt home", "\x1b[7~", Ext(scan::kHome)},
      {"rxvt end", "\x1b[8~", Ext(scan::kEnd)},
      {"insert", "\x1b[2~", Ext(scan::kIns)},
      {"delete", "\x1b[3~", Ext(scan::kDel)},
      {"page up", "\x1b[5~", Ext(scan::kPgUp)},
      {"page down", "\x1b[6~", Ext(scan::kPgDn)},
      {"plain text", "Ab1 ", {'A', 'b', '1', ' '}},
      {"Enter and controls", "\r\x01\x13", {13, 1, 19}},
      {"DEL is backspace", "\x7f", {8}},
      {"NUL dropped", std::string("a\0b", 3), {'a', 'b'}},
      {"lone ESC", "\x1b", {27}},
      {"ESC ESC", "\x1b\x1b", {27, 27}},
      {"ESC then a sequence", "\x1b\x1b[A", {27, 0, scan::kUp}},
      {"Alt-x", "\x1bx", {27, 'x'}},
      {"sequence then text", "\x1b[Bq", {0, scan::kDown, 'q'}},
      {"unknown sequence dropped", "\x1b[99~\x1b[Z\x1b[?1;2c.", {'.'}},
      {"F11 and F12 dropped", "\x1b[23~\x1b[24~", {}},
      {"overlong parameters dropped", "\x1b[1111111111111111111111~x", {'x'}},
      {"cut by a control", "\x1b[1\r", {13}},
      {"UTF-8 two bytes", "\xc3\xa9", {0x82}},
      {"UTF-8 three bytes", "\xe2\x96\x91\xe2\x98\xba", {0xB0, 0x01}},
      {"UTF-8 outside CP437 dropped",
       "\xe2\x82\xac"
       "a\xf0\x9f\x98\x80",
       {'a'}},
      {"UTF-8 cut short dropped",
       "\xc3"
       "a",
       {'a'}},
      {"stray continuation dropped",
       "\x80\xbf"
       "b",
       {'b'}},
      {"UTF-8 look-alike", "\xce\xb2", {0xE1}},
  };
  return cases;
}

// Decodes bytes fed as the given pieces, then lets the ESC wait run out.
std::vector<std::uint8_t> Decode(const std::vector<std::string_view>& pieces) {
  Recorder recorder;
  KeyDecoder decoder(recorder);
  for (std::string_view piece : pieces) decoder.Feed(piece, 1000);
  decoder.Tick(1000 + KeyDecoder::kLoneEscWaitMs);
  EXPECT_FALSE(decoder.Pending());
  return recorder.keys;
}

TEST(KeyDecoder, EverySequenceWhole) {
  for (const auto& c : Cases()) EXPECT_EQ(Decode({c.bytes}), c.keys) << c.name;
}

TEST(KeyDecoder, EverySequenceSplitAtEveryByte) {
  for (const auto& c : Cases()) {
    const std::string_view bytes = c.bytes;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut)
      EXPECT_EQ(Decode({bytes.substr(0, cut), bytes.substr(cut)}), c.keys) << c.name << " cut at " << cut;
  }
}

TEST(KeyDecoder, EverySequenceOneByteAtATime) {
  for (const auto& c : Cases()) {
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) pieces.push_back(std::string_view(c.bytes).substr(i, 1));
    EXPECT_EQ(Decode(pieces), c.keys) << c.name;
  }
}

TEST(KeyDecoder, AllSequencesInOneStream) {
  std::string stream;
  std::vector<std::uint8_t> expected;
  for (const auto& c : Cases()) {
    if (c.bytes.back() == '\x1b' || c.bytes == "\x1bx") continue;  // these need the wait to end
    stream += c.bytes;
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
  }
  EXPECT_EQ(Decode({stream}), expected);
}

TEST(KeyDecoder, LoneEscWaitsForItsTime) {
  Recorder recorder;
  KeyDecoder decoder(recorder);
  decoder.Feed("\x1b", 5000);
  decoder.Tick(5000 + KeyDecoder::kLoneEscWaitMs - 1);
  EXPECT_TRUE(recorder.keys.empty()) << "an ESC is held while a sequence may follow";
  decoder.Tick(5000 + KeyDecoder::kLoneEscWaitMs);
  EXPECT_EQ(recorder.keys, std::vector<std::uint8_t>{27});
}

TEST(KeyDecoder, EscapeAndKeysTypedSlowlyAreKeys) {
  // Esc, then '[' and 'A' typed by a person: three keys, no cursor key.
  Recorder recorder;
  KeyDecoder decoder(recorder);
  decoder.Feed("\x1b", 0);
  decoder.Feed("[", 200);
  decoder.Feed("A", 400);
  EXPECT_EQ(recorder.keys, (std::vector<std::uint8_t>{27, '[', 'A'}));
  // A sequence begun but never finished comes out as typed once the wait is over.
  recorder.keys.clear();
  decoder.Feed("\x1b[1", 1000);
  decoder.Tick(2000);
  EXPECT_EQ(recorder.keys, (std::vector<std::uint8_t>{27, '[', '1'}));
}

TEST(KeyDecoder, KeyboardSinkFillsThePcBuffer) {
  Keyboard keyboard;
  KeyboardSink sink(keyboard);
  KeyDecoder decoder(sink);
  decoder.Feed("\x1bOPa", 0);
  ASSERT_EQ(keyboard.Pending(), 3u);
  EXPECT_EQ(keyboard.Take(), 0);
  EXPECT_EQ(keyboard.Take(), scan::kF1);
  EXPECT_EQ(keyboard.Take(), 'a');
}

}  // namespace
}  // namespace varn::host
