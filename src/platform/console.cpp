#include "platform/console.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varn {

namespace {

static_assert(sizeof(Cell) == 2, "a cell is its byte and then its attribute, as in video memory");

// Where the first byte WriteChar acts on stands in text, or text's size: 16
// bytes at a time look for any byte below 14 (every control is), and only
// those are looked at one by one.
std::size_t FindControl(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i highestLow = _mm_set1_epi8(13);
  // The bytes below 14 of a block as bits, only those of its first width bytes.
  const auto lowBytes = [&](__m128i v, unsigned width) {
    // v <= 13 unsigned: min(v, 13) == v.
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highestLow), v)));
    return bits & ((1u << width) - 1u);
  };
  const auto firstControl = [&](unsigned low) -> std::size_t {
    for (; low != 0; low &= low - 1) {
      const auto at = static_cast<std::size_t>(__builtin_ctz(low));
      if (Console::IsControl(p[i + at])) return at;
    }
    return 16;
  };
  for (; i + 16 <= n; i += 16) {
    const std::size_t at = firstControl(lowBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), 16));
    if (at < 16) return i + at;
  }
  if (i + 8 <= n) {
    const std::size_t at = firstControl(lowBytes(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), 8));
    if (at < 16) return i + at;
    i += 8;
  }
#endif
  for (; i < n; ++i)
    if (Console::IsControl(p[i])) return i;
  return n;
}

// count cells from glyphs, each in attr.
void FillCells(Cell* cells, const char* glyphs, std::size_t count, std::uint8_t attr) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(v, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(v, attrs));
  }
  if (i + 8 <= count) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyphs + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(v, attrs));
    i += 8;
  }
#endif
  for (; i < count; ++i) cells[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), attr};
}

// count blank cells in attr.
void FillBlanks(Cell* cells, std::size_t count, std::uint8_t attr) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi16(static_cast<short>(' ' | (attr << 8)));
  for (const std::size_t whole = count / 8 * 8; i < whole; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), blanks);
#endif
  for (; i < count; ++i) cells[i] = Cell{' ', attr};
}

}  // namespace

Console::Console() = default;

void Console::WriteChar(std::uint8_t c) {
  Touch();
  switch (c) {
    case 7:
      ++beeps_;
      return;
    case 8:
      if (cursorColumn_ > 1) --cursorColumn_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursorColumn_ = 1;
      return;
    default:
      break;
  }
  Cell& cell = cells_[windowTop_ - 1 + cursorRow_ - 1][cursorColumn_ - 1];
  cell.ch = c;
  cell.attr = attr_;
  if (++cursorColumn_ > kColumns) {
    cursorColumn_ = 1;
    LineFeed();
  }
}

void Console::Write(std::string_view text) {
  // Runs of glyphs at once, the controls between them one by one.
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = i + FindControl(text.substr(i));
    if (end > i) WriteGlyphs(text.substr(i, end - i));
    i = end;
    if (i < text.size()) WriteChar(static_cast<std::uint8_t>(text[i++]));
  }
}

void Console::WriteGlyphs(std::string_view glyphs) {
  if (glyphs.empty()) return;
  Touch();
  while (!glyphs.empty()) {
    auto& row = cells_[static_cast<std::size_t>(windowTop_ - 1 + cursorRow_ - 1)];
    const std::size_t room = static_cast<std::size_t>(kColumns - cursorColumn_ + 1);
    const std::size_t count = std::min(room, glyphs.size());
    Cell* cell = &row[static_cast<std::size_t>(cursorColumn_ - 1)];
    FillCells(cell, glyphs.data(), count, attr_);
    glyphs.remove_prefix(count);
    cursorColumn_ += static_cast<int>(count);
    if (cursorColumn_ > kColumns) {
      cursorColumn_ = 1;
      LineFeed();
    }
  }
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  WriteChar(13);
  WriteChar(10);
}

void Console::LineFeed() {
  if (cursorRow_ < windowBottom_ - windowTop_ + 1) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
}

void Console::ScrollWindowUp() {
  for (int r = windowTop_; r < windowBottom_; ++r) cells_[r - 1] = cells_[r];
  FillBlanks(cells_[windowBottom_ - 1].data(), kColumns, attr_);
}

void Console::GotoXY(int column, int row) {
  const int height = windowBottom_ - windowTop_ + 1;
  if (column < 1 || column > kColumns || row < 1 || row > height) return;
  cursorColumn_ = column;
  cursorRow_ = row;
  Touch();
}

void Console::SetWindow(int topRow, int bottomRow) {
  if (topRow < 1 || bottomRow > kRows || topRow > bottomRow) return;
  windowTop_ = topRow;
  windowBottom_ = bottomRow;
  cursorColumn_ = 1;
  cursorRow_ = 1;
  Touch();
}

void Console::ClearScreen() {
  for (int r = windowTop_; r <= windowBottom_; ++r) FillBlanks(cells_[r - 1].data(), kColumns, attr_);
  cursorColumn_ = 1;
  cursorRow_ = 1;
  Touch();
}

void Console::ClearEol() {
  auto& row = cells_[windowTop_ - 1 + cursorRow_ - 1];
  const int count = kColumns - cursorColumn_ + 1;
  if (count > 0) FillBlanks(&row[cursorColumn_ - 1], static_cast<std::size_t>(count), attr_);
  Touch();
}

void Console::TextColor(int colour) {
  // The CRT unit keeps the background nibble, sets the low nibble, and turns the
  // blink bit on for colours of 16 and up.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F) | ((colour & 0x10) ? kBlinkBit : 0));
}

void Console::TextBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursorStart_ = start;
  cursorEnd_ = end;
  Touch();
}

void Console::SetVideoMode(int mode) {
  videoMode_ = mode;
  windowTop_ = 1;
  windowBottom_ = kRows;
  attr_ = 0x07;
  ClearScreen();
}

std::string Console::RowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

}  // namespace varn
