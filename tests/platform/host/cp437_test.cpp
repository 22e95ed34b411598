#include "platform/host/session/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace varn::host {
namespace {

// The C library's own CP437 table, for the bytes it gives glyphs (it reads the
// control bytes as controls, which the PC's screen shows as pictures).
std::string IconvUtf8(std::uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  return r == static_cast<std::size_t>(-1) ? "" : std::string(out, sizeof out - outLeft);
}

TEST(Cp437, PrintableBytesAgreeWithTheCLibrary) {
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    const std::string expected = IconvUtf8(static_cast<std::uint8_t>(b));
    if (expected.empty()) GTEST_SKIP() << "no CP437 in this C library";
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(b)), expected) << "byte " << b;
  }
}

TEST(Cp437, ControlBytesArePicturesNotControls) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'},
      {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
  for (int b = 0; b < 256; ++b) {
    for (unsigned char u : Cp437ToUtf8(static_cast<std::uint8_t>(b))) {
      EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << b << " would act on the terminal";
    }
  }
}

TEST(Cp437, EveryGlyphComesBackToItsByte) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(glyph), b) << "byte " << b;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20) << "a blank is the space, not NUL";
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1) << "beta typed for the sharp s";
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt) << "the euro sign is not in the code page";
  EXPECT_EQ(EncodeUtf8(U'\u2302'), "\xe2\x8c\x82");
  EXPECT_EQ(EncodeUtf8(U'\U0001F600'), "\xf0\x9f\x98\x80");
}

std::string Out(std::string_view pcBytes) {
  Utf8OutputStream stream;
  std::string wire;
  for (char c : pcBytes) stream.Put(static_cast<std::uint8_t>(c), wire);
  return wire;
}

TEST(Utf8OutputStream, GlyphsAsUtf8ControlsAndSequencesUnchanged) {
  struct Case {
    const char* name;
    std::string pc;
    std::string wire;
  };
  const Case cases[] = {
      {"ASCII unchanged", "Hello, 123 ~", "Hello, 123 ~"},
      {"box and block glyphs", "\xC9\xCD\xBB\xB0\xDB", "\u2554\u2550\u2557\u2591\u2588"},
      {"accents and FF", "\x82\x9C\xFF", "\u00E9\u00A3\u00A0"},
      {"controls act, not pictures", std::string("\x07\x08\r\n\x0C\x7F\x01", 7),
       std::string("\x07\x08\r\n\x0C\x7F\x01", 7)},
      {"NUL passes", std::string(1, '\0'), std::string(1, '\0')},
      {"colour sequence unchanged", "\x1b[0;1;33;44m\xDB", "\x1b[0;1;33;44m\u2588"},
      {"bare clear gets a home", "\x1b[2J", "\x1b[2J\x1b[H"},
      {"clear then text", "\x1b[2JX", "\x1b[2J\x1b[HX"},
      {"other erases are left", "\x1b[J\x1b[0J\x1b[1J\x1b[K", "\x1b[J\x1b[0J\x1b[1J\x1b[K"},
      {"clear with more parameters is not bare", "\x1b[0;2J", "\x1b[0;2J"},
      {"cursor moves, save and restore", "\x1b[5;10H\x1b[s\x1b[u\x1b[2C", "\x1b[5;10H\x1b[s\x1b[u\x1b[2C"},
      {"a byte inside a sequence is not a glyph", "\x1b[\xDBm", "\x1b[\xDBm"},
      {"two-byte escape", "\x1b" "7\xDB", "\x1b" "7\u2588"},
      {"ESC restarts a sequence", "\x1b[2\x1b[2J", "\x1b[2\x1b[2J\x1b[H"},
      {"RIP query unchanged", "\x1b[!", "\x1b[!"},
      {"overlong parameters are not a clear",
       "\x1b[" + std::string(40, '2') + "J", "\x1b[" + std::string(40, '2') + "J"},
  };
  for (const Case& c : cases) EXPECT_EQ(Out(c.pc), c.wire) << c.name;
}

TEST(Utf8OutputStream, EveryGlyphByteBecomesTheTerminalTablesGlyph) {
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(Out(std::string(1, static_cast<char>(b))), Cp437ToUtf8(static_cast<std::uint8_t>(b))) << b;
}

// What the door receives of a caller's UTF-8, fed whole or cut anywhere (the
// decoder keeps its state between reads).
std::string In(std::string_view wire, std::size_t cut) {
  Utf8InputStream stream;
  std::string pc;
  auto feed = [&](std::string_view part) {
    for (char c : part)
      if (const auto b = stream.Put(static_cast<std::uint8_t>(c))) pc.push_back(static_cast<char>(*b));
  };
  feed(wire.substr(0, cut));
  feed(wire.substr(std::min(cut, wire.size())));
  return pc;
}

TEST(Utf8InputStream, CharactersBecomeCp437AtEveryCut) {
  struct Case {
    const char* name;
    std::string wire;
    std::string pc;
  };
  const Case cases[] = {
      {"ASCII keys", "DJq\r", "DJq\r"},
      {"controls", std::string("\x1b\x03\x0B\x7F", 4), std::string("\x1b\x03\x0B\x7F", 4)},
      {"accents", "\u00E9\u00E7\u00FC", "\x82\x87\x81"},
      {"box glyph", "\u2550", "\xCD"},
      {"four-byte emoji has no glyph", "a\U0001F600b", "ab"},
      {"CJK has no glyph", "x\u4E2Dy", "xy"},
      {"a glyph of a control byte is no control", "\u263A\u2022\u2302z", "z"},
      {"stray continuation dropped", "a\x80\xBF" "b", "ab"},
      {"cut-short sequence dropped, next kept", "\xC3" "A\xE2\x95" "B", "AB"},
      {"overlong encodings dropped", "\xC0\xC1\xE0\x80\x80" "c", "c"},
      {"invalid lead bytes dropped", "\xF8\xFF" "d", "d"},
      {"beyond Unicode dropped", "\xF4\x90\x80\x80" "e", "e"},
  };
  for (const Case& c : cases)
    for (std::size_t cut = 0; cut <= c.wire.size(); ++cut)
      EXPECT_EQ(In(c.wire, cut), c.pc) << c.name << ", cut at " << cut;
}

TEST(Utf8InputStream, EveryGlyphTheWayOutComesBack) {
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;  // DEL is a key, its glyph is not
    const std::string glyph(Cp437ToUtf8(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(In(glyph, 0), std::string(1, static_cast<char>(b))) << b;
  }
}

}  // namespace
}  // namespace varn::host
