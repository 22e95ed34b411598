#include "colourcodes/pipe_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace varn {
namespace {

// Records text and colour changes as "[bg,fg,blink]" marks between the text.
struct Recorder : PipeTextSink {
  std::string out;
  void WriteChar(char c) override { out.push_back(c); }
  void SetColours(int bg, int fg, bool blink) override {
    out += "[" + std::to_string(bg) + "," + std::to_string(fg) + (blink ? ",blink" : "") + "]";
  }
};

TEST(PipeCodes, Decoding) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  |02(|05D|02)eath", "  [0,2]([0,5]D[0,2])eath"},
      {"|0A", "[0,10]"},
      {"|78", "[7,8]"},
      {"|8F", "[0,15,blink]"},
      {"|0a", "[0,0]"},        // lower case decodes as 0
      {"|FF", "[0,0]"},        // recall before any save: both NULs
      {"ab|", "ab|"},          // no room for a code: shown as text
      {"ab|0", "ab|0"},
      {"|0", "|0"},
      {"", ""},
  };
  for (const auto& c : cases) {
    PipeCodes codes;
    Recorder r;
    WritePipeText(codes, c.text, r);
    EXPECT_EQ(r.out, c.expected) << c.text;
  }
}

TEST(PipeCodes, SaveAndRecall) {
  PipeCodes codes;
  Recorder r;
  WritePipeText(codes, "|1E|00x|02y|FFz", r);
  EXPECT_EQ(r.out, "[1,14]x[0,2]y[1,14]z");
  EXPECT_EQ(codes.LastPipeCode, (std::array<char, 2>{'1', 'E'}));
}

// The text between codes reaches a sink that takes texts in one piece each,
// the "|" that cannot start a code inside its piece.
TEST(PipeCodes, TextBetweenCodesInOnePiece) {
  struct Pieces : PipeTextSink {
    std::string out;
    void WriteChar(char c) override { out += std::string("<") + c + ">"; }
    void WriteText(std::string_view text) override { out += "<" + std::string(text) + ">"; }
    void SetColours(int, int, bool) override { out += "[]"; }
  };
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  |02(|05D|02)eath", "<  >[]<(>[]<D>[]<)eath>"},
      {"ab|0Acd|", "<ab>[]<cd|>"},
      {"ab|0", "<ab|0>"},
      {"|", "<|>"},
      {"x|0A", "<x>[]"},
      {"|0A|0B", "[][]"},
      {"a||0Ab", "<a>[]<Ab>"},  // "||0" is a code: its background is the second "|"
      {"ab|cd|0", "<ab>[]<|0>"},  // a code, then a "|" too near the end for one
      {"||", "<||>"},
      {"x|0A|", "<x>[]<|>"},
  };
  for (const auto& c : cases) {
    PipeCodes codes;
    Pieces p;
    WritePipeText(codes, c.text, p);
    EXPECT_EQ(p.out, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace varn
