#include "platform/devices/console.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varn {

namespace {

static_assert(sizeof(Cell) == 2, "a cell is its byte and then its attribute, as in video memory");

// Where the first byte WriteChar acts on stands in text, or text's size: 16
// bytes at a time look for any byte below 14 (every control is), and only
// those are looked at one by one. The last block of a text that is no whole
// number of blocks ends at the text's end, over bytes already looked at, so no
// byte past it is read; texts under 16 bytes go as two such halves.
std::size_t FindControl(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
#if defined(__SSE2__)
  constexpr std::size_t kNone = ~std::size_t{0};
  const __m128i highestLow = _mm_set1_epi8(13);
  // The first control among the first width bytes of v, which stand at from.
  const auto control = [&](__m128i v, std::size_t from, unsigned width) -> std::size_t {
    // v <= 13 unsigned: min(v, 13) == v.
    auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highestLow), v)));
    for (low &= (1u << width) - 1u; low != 0; low &= low - 1) {
      const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(low));
      if (Console::IsControl(p[at])) return at;
    }
    return kNone;
  };
  const auto load16 = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
  const auto load8 = [&](std::size_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at)); };
  const auto load4 = [&](std::size_t at) {
    std::uint32_t word;
    std::memcpy(&word, p + at, sizeof word);
    return _mm_cvtsi32_si128(static_cast<int>(word));
  };
  std::size_t found = kNone;
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n && found == kNone; i += 16) found = control(load16(i), i, 16);
    if (found == kNone && i < n) found = control(load16(n - 16), n - 16, 16);
  } else if (n >= 8) {
    found = control(load8(0), 0, 8);
    if (found == kNone) found = control(load8(n - 8), n - 8, 8);
  } else if (n >= 4) {
    found = control(load4(0), 0, 4);
    if (found == kNone) found = control(load4(n - 4), n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n && found == kNone; ++i)
      if (Console::IsControl(p[i])) found = i;
  }
  return found == kNone ? n : found;
#else
  for (std::size_t i = 0; i < n; ++i)
    if (Console::IsControl(p[i])) return i;
  return n;
#endif
}

// count cells from glyphs, each in attr: 16 at a time, the last block ending
// at the run's end over cells already written (with the same values), so no
// cell past it is touched; runs under 16 as two such halves.
void FillCells(Cell* cells, const char* glyphs, std::size_t count, std::uint8_t attr) {
#if defined(__SSE2__)
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  const auto cells16 = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi8(v, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at + 8), _mm_unpackhi_epi8(v, attrs));
  };
  const auto cells8 = [&](std::size_t at) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyphs + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi8(v, attrs));
  };
  const auto cells4 = [&](std::size_t at) {
    std::uint32_t word;
    std::memcpy(&word, glyphs + at, sizeof word);
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(word));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi8(v, attrs));
  };
  if (count >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) cells16(i);
    if (i < count) cells16(count - 16);
    return;
  }
  if (count >= 8) {
    cells8(0);
    cells8(count - 8);
    return;
  }
  if (count >= 4) {
    cells4(0);
    cells4(count - 4);
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), attr};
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
  // Runs of glyphs at once, the controls between them one by one; a text
  // without controls (most) is one run.
  for (std::size_t end = FindControl(text); end < text.size(); end = FindControl(text)) {
    if (end > 0) WriteGlyphs(text.substr(0, end));
    WriteChar(static_cast<std::uint8_t>(text[end]));
    text.remove_prefix(end + 1);
  }
  WriteGlyphs(text);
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
