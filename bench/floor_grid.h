// The floors' ANSI emulator: the least a program must do to show ANSI text on
// an 80x25 grid of (byte, attribute) cells, the colour, cursor and clear
// sequences a BBS picture uses, line wrap and scroll. One pass over the bytes,
// a switch a byte; what the benchmarks' floors charge for "draw it locally".
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace floor_bench {

// Feed runs a three-state parser over the bytes: text goes straight into the cells at the cursor,
// while escape sequences collect numbers that Final applies at the closing byte. Parser state,
// cursor and attribute persist between calls, so a sequence may be split across two Feed calls. At
// reads back only a cell's character.
class Grid {
 public:
  static constexpr int kColumns = 80, kRows = 25;

  Grid() { Clear(0, kColumns * kRows); }

  void Feed(std::string_view bytes) {
    for (const char ch : bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      switch (state_) {
        case kText:
          if (b == 0x1B) {
            state_ = kEsc;
          } else if (b == '\r') {
            x_ = 0;
          } else if (b == '\n') {
            LineFeed();
          } else if (b == '\b') {
            if (x_ > 0) --x_;
          } else if (b != 7) {
            // The cursor wraps as soon as column 79 is written, so x_ never rests at 80; on row 24
            // that wrap scrolls the grid.
            cells_[static_cast<std::size_t>(y_ * kColumns + x_)] = {b, attr_};
            if (++x_ == kColumns) {
              x_ = 0;
              LineFeed();
            }
          }
          break;
        case kEsc:
          state_ = b == '[' ? kCsi : kText;
          // count_ is the index of the last parameter, not how many there are. Only slot 0 is
          // zeroed here; each later slot is zeroed when its semicolon arrives.
          count_ = 0;
          params_[0] = 0;
          break;
        case kCsi:
          if (b >= '0' && b <= '9') {
            params_[count_] = params_[count_] * 10 + (b - '0');
          } else if (b == ';') {
            if (count_ + 1 < kMaxParams) params_[++count_] = 0;
          } else {
            Final(b);
            state_ = kText;
          }
          break;
      }
    }
  }

  // Unchecked: x must be 0 to 79 and y 0 to 24.
  std::uint8_t At(int x, int y) const { return cells_[static_cast<std::size_t>(y * kColumns + x)].ch; }

 private:
  struct Cell {
    std::uint8_t ch, attr;
  };
  enum State { kText, kEsc, kCsi };
  static constexpr int kMaxParams = 8;

  void LineFeed() {
    if (y_ + 1 < kRows) {
      ++y_;
      return;
    }
    // Source and target overlap, hence memmove. Rows 1 to 24 move up one, then cells 1920 to 1999
    // are blanked in the current attribute.
    std::memmove(cells_.data(), cells_.data() + kColumns, sizeof(Cell) * kColumns * (kRows - 1));
    Clear(kColumns * (kRows - 1), kColumns * kRows);
  }
  void Clear(int from, int to) {
    for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(i)] = {' ', attr_};
  }
  // An absent or zero parameter yields the fallback; the count_ test keeps out values left by an
  // earlier sequence.
  int P(int i, int fallback) const { return i <= count_ && params_[i] != 0 ? params_[i] : fallback; }
  static int Bound(int v, int hi) { return v < 0 ? 0 : v >= hi ? hi - 1 : v; }
  void Final(std::uint8_t b) {
    switch (b) {
      case 'm':
        // A bare "m" still runs once with 0 and resets. From 7, "1;33;44" gives 0x0F, 0x0B, then
        // 0x4B.
        for (int i = 0; i <= count_; ++i) {
          const int n = params_[i];
          if (n == 0)
            attr_ = 7;
          else if (n == 1)
            attr_ |= 8;
          else if (n == 5)
            attr_ |= 0x80;
          else if (n >= 30 && n <= 37)
            attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) | (n - 30));
          else if (n >= 40 && n <= 47)
            attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((n - 40) << 4));
        }
        break;
      case 'H':
      case 'f':
        // Parameters count from 1, row first: "5;10H" sets y_ 4, x_ 9, and row 99 is held at 24.
        y_ = Bound(P(0, 1) - 1, kRows);
        x_ = Bound(P(1, 1) - 1, kColumns);
        break;
      case 'A':
        y_ = Bound(y_ - P(0, 1), kRows);
        break;
      case 'B':
        y_ = Bound(y_ + P(0, 1), kRows);
        break;
      case 'C':
        x_ = Bound(x_ + P(0, 1), kColumns);
        break;
      case 'D':
        x_ = Bound(x_ - P(0, 1), kColumns);
        break;
      case 'J':
        Clear(0, kColumns * kRows);
        x_ = y_ = 0;
        break;
      case 'K':
        Clear(y_ * kColumns + x_, (y_ + 1) * kColumns);
        break;
      case 's':
        sx_ = x_, sy_ = y_;
        break;
      case 'u':
        x_ = sx_, y_ = sy_;
        break;
      default:
        break;
    }
  }

  std::array<Cell, kColumns * kRows> cells_{};
  State state_ = kText;
  int params_[kMaxParams] = {};
  int count_ = 0;
  int x_ = 0, y_ = 0, sx_ = 0, sy_ = 0;
  std::uint8_t attr_ = 7;
};

}  // namespace floor_bench
