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
// cell past it is touched; runs under 16 as two such halves, under 4 as
// overlapping pairs.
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
  // Two and three cells as two overlapping pairs, one as itself.
  const auto pair = [&](std::size_t at) {
    cells[at] = Cell{static_cast<std::uint8_t>(glyphs[at]), attr};
    cells[at + 1] = Cell{static_cast<std::uint8_t>(glyphs[at + 1]), attr};
  };
  if (count >= 2) {
    for (std::size_t i = 0; i + 2 <= count; i += 2) pair(i);
    if (count % 2 != 0) pair(count - 2);
  } else if (count == 1) {
    cells[0] = Cell{static_cast<std::uint8_t>(glyphs[0]), attr};
  }
}

constexpr auto kRowCells = static_cast<std::size_t>(Console::kColumns);

// count blank cells in attr: 8 at a time, the last block ending at the run's
// end over cells already blanked, so no cell past it is touched.
inline void FillBlanks(Cell* cells, std::size_t count, std::uint8_t attr) {
#if defined(__SSE2__)
  if (count >= 8) {
    const __m128i blanks = _mm_set1_epi16(static_cast<short>(' ' | (attr << 8)));
    const auto blanks8 = [&](std::size_t at) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), blanks);
    };
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) blanks8(i);
    if (i < count) blanks8(count - 8);
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{' ', attr};
}

// A whole row of blank cells in attr, its blocks unrolled.
void FillBlankRow(Cell* cells, std::uint8_t attr) {
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi16(static_cast<short>(' ' | (attr << 8)));
  static_assert(kRowCells % 8 == 0, "a row is whole blocks of 8 cells");
#pragma GCC unroll 10
  for (std::size_t i = 0; i < kRowCells; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), blanks);
#else
  FillBlanks(cells, kRowCells, attr);
#endif
}

}  // namespace

Console::Console() = default;

inline void Console::Act(std::uint8_t c) {
  if (c == 13) {
    cursorColumn_ = 1;
  } else if (c == 10) {
    LineFeed();
  } else if (c == 8) {
    if (cursorColumn_ > 1) --cursorColumn_;
  } else {
    ++beeps_;
  }
}

inline void Console::Advance(std::size_t row, std::size_t count) {
  const int next = cursorColumn_ + static_cast<int>(count);
  Stored(row, next - 1);
  NextColumn(next);
}

inline void Console::NextColumn(int next) {
  if (next > kColumns) {
    cursorColumn_ = 1;
    LineFeed();
  } else {
    cursorColumn_ = next;
  }
}

inline void Console::PutCells(const char* glyphs, std::size_t count) {
  // The row's mark before the cells, so nothing is read back after the stores.
  const std::size_t row = CursorCellRow();
  const int column = cursorColumn_;
  const int next = column + static_cast<int>(count);
  Stored(row, next - 1);
  FillCells(&cells_[row][static_cast<std::size_t>(column - 1)], glyphs, count, attr_);
  NextColumn(next);
}

inline const char* Console::RowRun(const char* p, const char* end) {
  const auto room = static_cast<std::size_t>(kColumns - cursorColumn_ + 1);
  const std::size_t limit = std::min(room, static_cast<std::size_t>(end - p));
  std::size_t run = 0;
  if (limit < 4) {
    // A few glyphs (a bracket, a space between colours): looked at and stored in one pass.
    const std::size_t row = CursorCellRow();
    Cell* cell = &cells_[row][static_cast<std::size_t>(cursorColumn_ - 1)];
    for (; run < limit && !IsControl(static_cast<std::uint8_t>(p[run])); ++run)
      cell[run] = Cell{static_cast<std::uint8_t>(p[run]), attr_};
    Advance(row, run);
    return p + run;
  }
  run = FindControl(std::string_view(p, limit));
  PutCells(p, run);
  return p + run;
}

void Console::WriteChar(std::uint8_t c) {
  Touch();
  if (IsControl(c)) {
    Act(c);
    return;
  }
  const std::size_t row = CursorCellRow();
  cells_[row][static_cast<std::size_t>(cursorColumn_ - 1)] = Cell{c, attr_};
  Advance(row, 1);
}

void Console::Write(std::string_view text) {
  // Each control (most often the CR and LF of a line's end) is acted on where
  // it stands; each run of glyphs between them goes straight into its rows,
  // found within the row it fills. One touch a control and one a run.
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const auto c = static_cast<std::uint8_t>(*p);
    Touch();
    if (IsControl(c)) {
      Act(c);
      ++p;
      continue;
    }
    // A run that fills its row goes on in the next (the cursor wrapped).
    do p = RowRun(p, end);
    while (p != end && !IsControl(static_cast<std::uint8_t>(*p)));
  }
}

void Console::WriteGlyphs(std::string_view glyphs) {
  if (glyphs.empty()) return;
  Touch();
  const char* p = glyphs.data();
  std::size_t left = glyphs.size();
  // Whole rows while the run is longer than what is left of the cursor's row.
  for (auto room = static_cast<std::size_t>(kColumns - cursorColumn_ + 1); left > room; room = kRowCells) {
    PutCells(p, room);
    p += room;
    left -= room;
  }
  PutCells(p, left);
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

inline void Console::BlankRow(std::size_t row) {
  BlankTail& tail = blank_[row];
  if (tail.attr == attr_ && tail.from < kRowCells) {
    FillBlanks(cells_[row].data(), tail.from, attr_);
  } else {
    FillBlankRow(cells_[row].data(), attr_);
  }
  tail = {0, attr_};
}

void Console::ScrollWindowUp() {
  // The window's rows are one block of the screen: moved up a row at once,
  // with their blank tails.
  const auto top = static_cast<std::size_t>(windowTop_ - 1);
  const auto bottom = static_cast<std::size_t>(windowBottom_ - 1);
  std::memmove(&cells_[top], &cells_[top + 1], (bottom - top) * sizeof cells_[0]);
  std::memmove(&blank_[top], &blank_[top + 1], (bottom - top) * sizeof blank_[0]);
  BlankRow(bottom);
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
  for (int r = windowTop_; r <= windowBottom_; ++r) BlankRow(static_cast<std::size_t>(r - 1));
  cursorColumn_ = 1;
  cursorRow_ = 1;
  Touch();
}

void Console::ClearEol() {
  const std::size_t row = CursorCellRow();
  const auto from = static_cast<std::size_t>(cursorColumn_ - 1);
  BlankTail& tail = blank_[row];
  if (tail.attr == attr_) {
    // Only the cells before the row's blank tail in this colour can differ.
    if (tail.from > from) {
      FillBlanks(&cells_[row][from], tail.from - from, attr_);
      tail.from = static_cast<std::uint8_t>(from);
    }
  } else {
    FillBlanks(&cells_[row][from], kRowCells - from, attr_);
    tail = {static_cast<std::uint8_t>(from), attr_};
  }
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
