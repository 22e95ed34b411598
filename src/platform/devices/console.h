// The PC's 80x25 colour text console, as the BIOS and a CRT unit present it:
// cells of CP437 byte and attribute, an output window, a cursor relative to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varn {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr std::uint8_t kBlinkBit = 0x80;
  static constexpr int kVideoModeColour80 = 3;

  Console();

  // Character output: BEL beeps, BS moves left within the row, LF moves down
  // (scrolling the window), CR goes to column 1; every other byte is a glyph.
  // Writing past column 80 wraps to the next row.
  void WriteChar(std::uint8_t c);
  void Write(std::string_view text);
  // A run of glyphs (no BEL, BS, LF or CR among them) from the cursor on,
  // wrapping and scrolling as WriteChar would: the cells of each row at once.
  void WriteGlyphs(std::string_view glyphs);
  // Whether WriteChar acts on the byte rather than showing it.
  static bool IsControl(std::uint8_t c) {
    constexpr unsigned kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    return c < 14 && ((kControls >> c) & 1u) != 0;
  }
  void WriteLn(std::string_view text = {});

  // 1-based, relative to the window; a position outside the window is ignored.
  void GotoXY(int column, int row);
  int WhereX() const { return cursorColumn_; }
  int WhereY() const { return cursorRow_; }

  // Window rows (1-based screen rows, full width); an invalid window is ignored.
  void SetWindow(int topRow, int bottomRow);
  int WindowTop() const { return windowTop_; }
  int WindowBottom() const { return windowBottom_; }

  void ClearScreen();  // the window, in the current colours; cursor to 1,1
  void ClearEol();     // from the cursor to the window's right edge

  // Colours as the CRT unit takes them: a foreground of 16 or more blinks.
  void TextColor(int colour) {
    // The background nibble kept, the low nibble set, the blink bit on for 16 and up.
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F) | ((colour & 0x10) ? kBlinkBit : 0));
  }
  void TextBackground(int colour) { attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4)); }
  std::uint8_t Attr() const { return attr_; }
  void SetAttr(std::uint8_t attr) { attr_ = attr; }

  // Cursor shape as INT 10h AH=01h sets it (start/end scan lines in CH/CL);
  // bit 5 of the start line (CX = 2000h) hides it.
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  std::uint8_t CursorStart() const { return cursorStart_; }
  std::uint8_t CursorEnd() const { return cursorEnd_; }
  bool CursorHidden() const { return (cursorStart_ & 0x20) != 0; }

  int VideoMode() const { return videoMode_; }
  void SetVideoMode(int mode);  // a mode set clears the screen, as the BIOS does

  const Cell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  // One screen row (1-based) as its CP437 bytes, trailing blanks kept.
  std::string RowText(int row) const;
  int BeepCount() const { return beeps_; }
  // Bumped on every change of cells, cursor or shape: the host redraws when it moves.
  std::uint64_t Generation() const { return generation_; }

 private:
  // What a control byte does to the cursor and the beeps (the caller touches).
  void Act(std::uint8_t c);
  // Stores the glyphs from p on within the cursor's row, up to the first
  // control, the row's end or end; returns where it stopped.
  const char* RowRun(const char* p, const char* end);
  // count glyphs at the cursor, within its row, and the cursor past them.
  void PutCells(const char* glyphs, std::size_t count);
  // The cursor past count cells just stored in row (0-based), wrapping at the edge.
  void Advance(std::size_t row, std::size_t count);
  // The cursor to column next, or to the next row's start past the edge.
  void NextColumn(int next);
  void LineFeed();
  void ScrollWindowUp();
  // Rewrites row (0-based) as blanks in the current colour, the cells known to
  // be such blanks already left as they are.
  void BlankRow(std::size_t row);
  void Touch() { ++generation_; }

  // Each row's cells from column index `from` to its end are known to be blanks
  // in `attr`, so a clear in that colour rewrites only the cells before them: a
  // screen of short rows touches its few written lines, not all 4000 bytes.
  // Every write raises `from` past what it stored; cells are never left stale.
  struct BlankTail {
    std::uint8_t from = 0;
    std::uint8_t attr = 0x07;
  };
  void Stored(std::size_t row, int endColumn) {
    BlankTail& tail = blank_[row];
    if (endColumn > tail.from) tail.from = static_cast<std::uint8_t>(endColumn);
  }
  std::size_t CursorCellRow() const { return static_cast<std::size_t>(windowTop_ - 1 + cursorRow_ - 1); }

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  std::array<BlankTail, kRows> blank_{};
  int windowTop_ = 1;
  int windowBottom_ = kRows;
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  std::uint8_t attr_ = 0x07;
  std::uint8_t cursorStart_ = 14;
  std::uint8_t cursorEnd_ = 15;
  int videoMode_ = kVideoModeColour80;
  int beeps_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace varn
