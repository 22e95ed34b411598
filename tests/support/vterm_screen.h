// An independent terminal for end-to-end tests: libvterm renders a byte stream
// as a BBS caller's terminal shows it (CP437 bytes, the PC ANSI driver's rules)
// or as a modern terminal shows UTF-8 (our own host terminal's output). Cells
// read back as CP437 bytes and PC colours, to be compared with a Console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/devices/console.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace varn::test {

enum class Encoding {
  // Bytes of code page 437 with ANSI sequences, as a door sends them: every
  // byte but NUL, BEL, BS, TAB, LF, CR and ESC is a glyph; ESC[2J also homes the
  // cursor; writing column 80 wraps at once; ESC[s / ESC[u save and restore.
  kCp437,
  // UTF-8 with standard (xterm-like) control sequences.
  kUtf8,
};

struct ScreenCell {
  std::uint8_t ch = ' ';  // the CP437 byte showing the cell's glyph ('?' when CP437 has none)
  int fg = 7;             // PC colour 0-15 (bold brightens 0-7, as BBS terminals show it)
  int bg = 0;             // PC colour 0-7 (8-15 when the stream asked for a bright background)
  bool blink = false;
  bool operator==(const ScreenCell&) const = default;
};

class VtermScreen {
 public:
  explicit VtermScreen(int cols = 80, int rows = 25);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Renders bytes; a sequence split across calls is carried over.
  void Feed(std::string_view bytes, Encoding encoding = Encoding::kCp437);

  int Columns() const { return cols_; }
  int Rows() const { return rows_; }
  // 1-based, as the Console counts.
  ScreenCell CellAt(int column, int row) const;
  std::string RowText(int row) const;  // CP437 bytes, trailing blanks kept
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  int Bells() const { return bells_; }

 private:
  void FeedCp437(std::string_view bytes);
  void FinishCsi();
  void Raw(std::string_view bytes);

  enum class Cp437State { kText, kEscape, kCsi };
  static constexpr std::size_t kMaxCollected = 64;  // longer CSI sequences are dropped

  int cols_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  Cp437State cp437State_ = Cp437State::kText;
  std::string collected_;  // the CSI sequence so far, after ESC [
  int savedColumn_ = 1, savedRow_ = 1;
  bool cursorVisible_ = true;
  int bells_ = 0;

  friend struct VtermCallbacks;
};

// Compares the screen's rows 1..rows with the Console's: glyph, foreground,
// background, blink. Empty when equal, else a readable list of the first
// differences with both rows shown. A model NUL counts as a blank.
// compareBlankForeground false ignores the foreground of cells that show a
// blank (which no eye can see).
std::string DiffAgainstConsole(const VtermScreen& screen, const Console& console, int rows = Console::kRows,
                               bool compareBlankForeground = true);

// One row of CP437 text as UTF-8, for failure messages.
std::string Cp437RowAsUtf8(std::string_view row);

}  // namespace varn::test
