#include "platform/host/cp437.h"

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

}  // namespace
}  // namespace varn::host
