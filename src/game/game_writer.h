// The game's colour-coded writer over the door layer: pipe codes in every fixed
// text, backtick codes in the command prompt (which holds the player's name),
// the "<MORE>" pause and the decimal text of numbers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "colourcodes/pipe_codes.h"

namespace varn {

class Door;

// The green rule under a screen's title, in pipe codes.
inline constexpr std::string_view kSeparator = "  |02=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

class GameWriter {
 public:
  explicit GameWriter(Door& door) : door_(door) {}

  // The caller's terminal as LORD reported it: 3 takes cursor movement, so the
  // pause can erase itself.
  void SetGraphicsMode(std::int16_t mode) { graphicsMode_ = mode; }

  void WritePipeText(std::string_view text);
  // The text, then LF CR (in that order: the stored lines end so).
  void WritePipeLine(std::string_view text);
  void WritePipeLines(std::initializer_list<std::string_view> lines);
  void WriteBacktickText(std::string_view text, bool lineEnd);
  void MorePrompt();
  // A blank line: CR LF through the door, not through this writer.
  void BlankLine();

  PipeCodes& codes() { return codes_; }

 private:
  void WriteBacktickPieces(std::string_view text, bool lineEnd);

  Door& door_;
  PipeCodes codes_;
  std::int16_t graphicsMode_ = 0;
};

// The shortest decimal text of n, "-" first when negative.
std::string NumberText(std::int32_t n);

// The foreground a backtick code character stands for, or -1 for a character
// that is not a code.
int BacktickColour(char c);

}  // namespace varn
