// The caller's colours as ANSI SGR sequences: the PC colour to ANSI code tables
// and the prefix table that turns bold and blink on and off between two
// foregrounds with the fewest bytes a PC's ANSI driver accepts.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"

namespace varn {

// A foreground 0-31 falls in one of four classes.
enum class ColourClass : int { kNormal = 0, kBright = 1, kBlink = 2, kBrightBlink = 3 };

constexpr ColourClass ClassOf(int foreground) { return static_cast<ColourClass>((foreground / 8) & 3); }

// PC colour 0-7 (blue, green, cyan, red order) to its ANSI code.
inline constexpr std::array<int, 8> kAnsiForeground{30, 34, 32, 36, 31, 35, 33, 37};
inline constexpr std::array<int, 8> kAnsiBackground{40, 44, 42, 46, 41, 45, 43, 47};

struct SgrPrefix {
  std::string_view text;
  bool reset;  // turns every attribute off, so the background has to follow
};

// Rows: the new foreground's class; columns: the current one's.
inline constexpr std::array<std::array<SgrPrefix, 4>, 4> kSgrPrefix{{
    //  current N          current B          current K           current BK
    {{{"", false}, {"0;", true}, {"0;", true}, {"0;", true}}},       // new N
    {{{"1;", false}, {"", false}, {"0;1;", true}, {"0;1;", true}}},  // new B
    {{{"5;", false}, {"0;5;", true}, {"", false}, {"0;5;", true}}},  // new K
    {{{"1;5;", false}, {"5;", false}, {"1;", false}, {"", false}}},  // new BK
}};

constexpr const SgrPrefix& ChooseSgrPrefix(int newForeground, int currentForeground) {
  return kSgrPrefix[static_cast<int>(ClassOf(newForeground))][static_cast<int>(ClassOf(currentForeground))];
}

// The SGR sequences of one colour change, built in place (no string is made
// for them): a change sends at most two, each "ESC [ body m" with a body of at
// most "0;1;5;37;47".
class SgrText {
 public:
  static constexpr std::size_t kCapacity = 32;
  bool empty() const { return size_ == 0; }
  std::string_view View() const { return {bytes_.data(), size_}; }
  // "ESC [" then the body's pieces, then "m".
  void Open() {
    Put(static_cast<char>(ascii::kEsc));
    Put('[');
  }
  void Close() { Put('m'); }
  void Put(char c) { bytes_[size_++] = c; }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  // An SGR colour parameter (30-37, 40-47: always two digits).
  void PutCode(int code) {
    Put(static_cast<char>('0' + code / 10));
    Put(static_cast<char>('0' + code % 10));
  }

 private:
  std::array<char, kCapacity> bytes_;
  std::size_t size_ = 0;
};

// The whole sequence of each colour call put on the end of sgr, from the
// caller's colours as last sent (the arguments as for the bodies below).
void PutForegroundSgr(SgrText& sgr, int colour, int currentForeground, int currentBackground);
void PutBackgroundSgr(SgrText& sgr, int colour, int currentForeground);
void PutColourSgr(SgrText& sgr, int foreground, int background, int currentForeground);
void PutFullColourSgr(SgrText& sgr, int foreground, int background);

// The SGR bodies (what goes between ESC [ and m) the colour calls send, from
// the caller's colours as last sent.
// DoorSetForeground: the new foreground against the current colours.
std::string ForegroundSgr(int colour, int currentForeground, int currentBackground);
// DoorSetBackground: the new background against the current foreground.
std::string BackgroundSgr(int colour, int currentForeground);
// DoorSetColour with both colours changing.
std::string ColourSgr(int foreground, int background, int currentForeground);
// Both colours with the reset first, whatever was sent before: for a caller's
// terminal whose colours are not known.
std::string FullColourSgr(int foreground, int background);

// DoorShowFile sends a picture a block at a time with one look for a key
// before each, so Ctrl-S, Ctrl-K and Ctrl-C act within this many bytes.
inline constexpr std::size_t kShowFileBlock = 1024;

// The extension DoorShowFile tries for a terminal type; types above the table
// have none, so their search starts with the name as given.
std::string_view ShowFileExtension(int terminalType);

}  // namespace varn
