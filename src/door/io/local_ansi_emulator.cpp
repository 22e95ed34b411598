#include "door/io/local_ansi_emulator.h"

#include <algorithm>
#include <array>

#include "platform/devices/console.h"
#include "platform/text/ascii.h"

namespace varn {

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kFormFeed = 12;
using ascii::kCr;
using ascii::kCtrlN;
using ascii::kEsc;
constexpr int kTabStop = 8;
constexpr int kBlinkOffset = 16;

// ANSI colour index to PC colour: the ANSI order is red/green swapped against
// the PC's blue/red bit order.
constexpr std::array<int, 8> kNormalColour{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 8> kBrightColour{8, 12, 10, 14, 9, 13, 11, 15};

constexpr std::string_view kFinalBytes{
    "\x0e"
    "ABCDHJKfkmsu"};

// Byte classes, one table lookup a byte: the final bytes of a sequence, and
// the bytes that end a run of text (those that act from any state, and the
// console's controls).
constexpr std::uint8_t kFinal = 1;
constexpr std::uint8_t kEndsRun = 2;
constexpr std::uint8_t kActsInSequence = 4;  // what a sequence's collected text does not simply take
constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (char c : kFinalBytes) classes[static_cast<std::uint8_t>(c)] |= kFinal;
  for (std::uint8_t c : {kFormFeed, kTab, kEsc, std::uint8_t{7}, std::uint8_t{8}, std::uint8_t{10}, kCr})
    classes[c] |= kEndsRun;
  for (std::uint8_t c : {kFormFeed, kTab, kEsc, kCr}) classes[c] |= kActsInSequence;
  return classes;
}();

bool IsFinal(std::uint8_t b) { return (kClasses[b] & kFinal) != 0; }
bool EndsRun(std::uint8_t b) { return (kClasses[b] & kEndsRun) != 0; }
bool EndsCollecting(std::uint8_t b) { return (kClasses[b] & (kFinal | kActsInSequence)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void LocalAnsiEmulator::Reset() {
  inEscape_ = false;
  justAfterEsc_ = false;
  collected_.clear();
  bold_ = false;
  blink_ = false;
}

void LocalAnsiEmulator::DropSequence() {
  inEscape_ = false;
  justAfterEsc_ = false;
  collected_.clear();
}

void LocalAnsiEmulator::Emulate(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!inEscape_) {
      // A run of plain text goes to the console at once.
      std::size_t end = i;
      while (end < text.size() && !EndsRun(static_cast<std::uint8_t>(text[end]))) ++end;
      if (end > i) {
        console_.WriteGlyphs(text.substr(i, end - i));
        i = end;
        continue;
      }
    } else if (!justAfterEsc_) {
      // A sequence's parameters up to its final byte are collected at once,
      // as far as the collected text has room (the rest is dropped).
      std::size_t end = i;
      while (end < text.size() && !EndsCollecting(static_cast<std::uint8_t>(text[end]))) ++end;
      if (end > i) {
        const std::size_t room = kMaxCollected - std::min(collected_.size(), kMaxCollected);
        collected_.append(text.substr(i, std::min(room, end - i)));
        i = end;
        continue;
      }
    }
    Emulate(static_cast<std::uint8_t>(text[i++]));
  }
}

void LocalAnsiEmulator::Emulate(std::uint8_t b) {
  // These act from any state, in the middle of a sequence too.
  if (b == kFormFeed) {
    console_.ClearScreen();
    return;
  }
  if (b == kTab) {
    do {
      console_.WriteChar(' ');
    } while (console_.WhereX() % kTabStop != 0);
    return;
  }
  if (b == kEsc) {
    // The collected text is kept: a sequence restarted inside another one
    // carries the earlier bytes along.
    inEscape_ = true;
    justAfterEsc_ = true;
    return;
  }
  if (!inEscape_) {
    console_.WriteChar(b);
    return;
  }
  if (justAfterEsc_) {
    if (b != '[') {
      Abandon();
      return;
    }
    justAfterEsc_ = false;
  }
  if (collected_.size() < kMaxCollected) {
    collected_.push_back(static_cast<char>(b));
  } else if (b == kCr || IsFinal(b)) {
    collected_.back() = static_cast<char>(b);  // a full text still ends on its final byte
  }
  if (b == kCr) {
    inEscape_ = false;
    collected_.clear();
  } else if (IsFinal(b)) {
    inEscape_ = false;
    CarryOut();
    collected_.clear();
  }
}

void LocalAnsiEmulator::Abandon() {
  bold_ = false;
  blink_ = false;
  inEscape_ = false;
  justAfterEsc_ = false;
  collected_.clear();
  console_.WriteChar(kEsc);  // the ESC shows as its glyph; the byte after it is dropped
}

int LocalAnsiEmulator::NumberAt(std::size_t pos, std::size_t* digits) const {
  if (digits) *digits = 0;
  if (pos >= collected_.size() || !IsDigit(collected_[pos])) return -1;
  int n = collected_[pos] - '0';
  std::size_t count = 1;
  if (pos + 1 < collected_.size() && IsDigit(collected_[pos + 1])) {
    n = n * 10 + (collected_[pos + 1] - '0');
    count = 2;
  }
  if (digits) *digits = count;
  return n;
}

int LocalAnsiEmulator::CursorCount() const {
  const int n = NumberAt(1);
  return n < 0 ? 1 : n;
}

void LocalAnsiEmulator::CarryOut() {
  const std::uint8_t final = static_cast<std::uint8_t>(collected_.back());
  const int column = console_.WhereX();
  const int row = console_.WhereY();
  switch (final) {
    case 'K':
    case 'k':
      console_.ClearEol();
      break;
    case 's':
      savedColumn_ = column;
      savedRow_ = row;
      break;
    case 'u':
      console_.GotoXY(savedColumn_, savedRow_);
      break;
    case 'm':
    case 'J':
      ApplyParameterList();
      break;
    // A move that would leave the screen is skipped whole, not shortened.
    case 'A': {
      const int n = CursorCount();
      if (row - n >= 1) console_.GotoXY(column, row - n);
      break;
    }
    case 'B': {
      const int n = CursorCount();
      if (row + n <= Console::kRows) console_.GotoXY(column, row + n);
      break;
    }
    case 'C': {
      const int n = CursorCount();
      if (column + n <= Console::kColumns) console_.GotoXY(column + n, row);
      break;
    }
    case 'D': {
      const int n = CursorCount();
      if (column - n >= 1) console_.GotoXY(column - n, row);
      break;
    }
    case 'H':
    case 'f': {
      std::size_t rowDigits = 0;
      int newRow = NumberAt(1, &rowDigits);
      if (newRow < 0) newRow = 1;
      // The column starts after the row's digits and one separator.
      const std::size_t columnPos = 1 + rowDigits + 1;
      int newColumn = columnPos < collected_.size() - 1 ? NumberAt(columnPos) : -1;
      if (newColumn < 0) newColumn = 1;
      console_.GotoXY(newColumn, newRow);
      break;
    }
    case kCtrlN:
      console_.WriteLn(collected_);
      break;
    default:
      break;
  }
}

void LocalAnsiEmulator::ApplyParameterList() {
  const std::size_t end = collected_.size() - 1;  // the final byte
  std::size_t pos = 1;
  while (pos < end) {
    std::size_t digits = 0;
    const int n = NumberAt(pos, &digits);
    if (n >= 0 && pos + digits <= end) {
      ApplyParameter(n);
      pos += digits;
    } else {
      ++pos;
    }
  }
  if (markReset_) {
    if (!markForeground_ && !markBackground_) {
      console_.TextColor(7);
      console_.TextBackground(0);
      colourIndex_ = 7;
    } else if (!markForeground_) {
      console_.TextColor(7);
      colourIndex_ = 7;
    } else if (!markBackground_) {
      console_.TextBackground(0);
    }
  }
  // A list of only 1s, of numbers without effect, or an empty one brightens
  // the current colour.
  if (!markAttribute_) console_.TextColor(kBrightColour[colourIndex_]);
  if (!markForeground_) ApplyBoldBlink(colourIndex_);
  markReset_ = markAttribute_ = markForeground_ = markBackground_ = false;
}

void LocalAnsiEmulator::ApplyParameter(int n) {
  if (n == 0) {
    bold_ = false;
    blink_ = false;
    markReset_ = markAttribute_ = true;
  } else if (n == 1) {
    bold_ = true;
  } else if (n == 2) {
    console_.ClearScreen();
    markAttribute_ = true;
  } else if (n == 5) {
    blink_ = true;
    markAttribute_ = true;
  } else if (n >= 30 && n <= 37) {
    colourIndex_ = n - 30;
    markAttribute_ = markForeground_ = true;
    const int colour = bold_ ? kBrightColour[colourIndex_] : kNormalColour[colourIndex_];
    console_.TextColor(colour + (blink_ ? kBlinkOffset : 0));
  } else if (n >= 40 && n <= 47) {
    console_.TextBackground(kNormalColour[n - 40]);
    markAttribute_ = markBackground_ = true;
  }
}

void LocalAnsiEmulator::ApplyBoldBlink(int index) {
  if (!bold_ && !blink_) return;
  const int colour = bold_ ? kBrightColour[index] : kNormalColour[index];
  console_.TextColor(colour + (blink_ ? kBlinkOffset : 0));
}

}  // namespace varn
