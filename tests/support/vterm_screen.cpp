// libvterm driven as a BBS caller's terminal (CP437 in) or a UTF-8 terminal.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "platform/host/session/cp437.h"

namespace varn::test {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, light grey).
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kNul = 0, kBel = 7, kBs = 8, kTab = 9, kLf = 10, kCr = 13, kEsc = 27;

int PcColour(const VTermScreen* screen, VTermColor colour, bool isForeground) {
  if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return isForeground ? 7 : 0;
  int ansi = -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    ansi = colour.indexed.idx;
  } else {
    for (int i = 0; i < 16 && ansi < 0; ++i) {
      VTermColor entry;
      vterm_color_indexed(&entry, static_cast<std::uint8_t>(i));
      vterm_screen_convert_color_to_rgb(screen, &entry);
      if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
          entry.rgb.blue == colour.rgb.blue)
        ansi = i;
    }
  }
  if (ansi < 0 || ansi > 15) return -1;  // a colour outside the 16 of the PC
  return kAnsiToPc[ansi & 7] + (ansi & 8);
}

}  // namespace

struct VtermCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<VtermScreen*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                       // damage
    nullptr,                       // moverect
    nullptr,                       // movecursor
    &VtermCallbacks::SetTermProp,  // settermprop
    &VtermCallbacks::Bell,         // bell
    nullptr,                       // resize
    nullptr,                       // sb_pushline
    nullptr,                       // sb_popline
};
}  // namespace

VtermScreen::VtermScreen(int cols, int rows) : cols_(cols), rows_(rows) {
  vt_ = vterm_new(rows, cols);
  if (!vt_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_state_set_bold_highbright(state_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Raw(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::Feed(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::kUtf8) {
    Raw(bytes);
  } else {
    FeedCp437(bytes);
  }
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::FeedCp437(std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (cp437State_) {
      case Cp437State::kText:
        if (c == kEsc) {
          cp437State_ = Cp437State::kEscape;
        } else if (c == kNul) {
          // a terminal shows nothing for NUL (line padding)
        } else if (c == kBel || c == kBs || c == kTab || c == kLf || c == kCr) {
          Raw(std::string_view(&ch, 1));
        } else {
          const int column = CursorColumn();
          Raw(host::Cp437ToUtf8(c));
          // The PC's ANSI driver wraps as soon as column 80 is written (a VT100
          // waits for the next glyph): end the row now.
          if (column == cols_) Raw("\r\n");
        }
        break;
      case Cp437State::kEscape:
        if (c == '[') {
          cp437State_ = Cp437State::kCsi;
          collected_.clear();
        } else {
          const char sequence[2] = {static_cast<char>(kEsc), ch};
          Raw(std::string_view(sequence, 2));
          cp437State_ = Cp437State::kText;
        }
        break;
      case Cp437State::kCsi:
        collected_.push_back(ch);
        if (c >= 0x40 && c <= 0x7E) {
          FinishCsi();
          cp437State_ = Cp437State::kText;
        } else if (collected_.size() > kMaxCollected) {
          cp437State_ = Cp437State::kText;
        }
        break;
    }
  }
}

void VtermScreen::FinishCsi() {
  const char final = collected_.back();
  const std::string params = collected_.substr(0, collected_.size() - 1);
  if (final == 's' && params.empty()) {
    savedColumn_ = CursorColumn();
    savedRow_ = CursorRow();
    return;
  }
  if (final == 'u' && params.empty()) {
    Raw("\x1b[" + std::to_string(savedRow_) + ";" + std::to_string(savedColumn_) + "H");
    return;
  }
  Raw("\x1b[" + collected_);
  if (final == 'J' && params == "2") Raw("\x1b[H");  // the PC's driver homes after a clear
}

int VtermScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

int VtermScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

ScreenCell VtermScreen::CellAt(int column, int row) const {
  if (column < 1 || column > cols_ || row < 1 || row > rows_) throw std::out_of_range("VtermScreen::CellAt");
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell out;
  const char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  out.ch = host::UnicodeToCp437(glyph).value_or('?');
  out.fg = PcColour(screen_, cell.fg, true);
  out.bg = PcColour(screen_, cell.bg, false);
  if (cell.attrs.bold && out.fg >= 0 && out.fg < 8) out.fg += 8;
  if (cell.attrs.reverse) std::swap(out.fg, out.bg);
  out.blink = cell.attrs.blink != 0;
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= cols_; ++c) text.push_back(static_cast<char>(CellAt(c, row).ch));
  return text;
}

std::string Cp437RowAsUtf8(std::string_view row) {
  std::string out;
  for (char c : row) out += host::Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return out;
}

std::string DiffAgainstConsole(const VtermScreen& screen, const Console& console, int rows,
                               bool compareBlankForeground) {
  constexpr int kMaxReported = 12;
  std::string report;
  int differences = 0;
  if (rows > screen.Rows()) {
    report += "the terminal has " + std::to_string(screen.Rows()) + " rows, " + std::to_string(rows) + " compared\n";
    rows = screen.Rows();
  }
  for (int r = 1; r <= rows; ++r) {
    bool rowDiffers = false;
    for (int c = 1; c <= Console::kColumns; ++c) {
      const Cell& model = console.At(c, r);
      ScreenCell expected;
      expected.ch = model.ch == 0 ? ' ' : model.ch;
      expected.fg = model.attr & 0x0F;
      expected.bg = (model.attr >> 4) & 0x07;
      expected.blink = (model.attr & Console::kBlinkBit) != 0;
      ScreenCell actual = screen.CellAt(c, r);
      if (!compareBlankForeground && expected.ch == ' ' && (actual.ch == ' ' || actual.ch == 0xFF))
        actual.fg = expected.fg;
      if (actual == expected) continue;
      rowDiffers = true;
      if (++differences <= kMaxReported) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "row %d col %d: model %02X fg %d bg %d%s, terminal %02X fg %d bg %d%s\n", r, c,
                      expected.ch, expected.fg, expected.bg, expected.blink ? " blink" : "", actual.ch,
                      actual.fg, actual.bg, actual.blink ? " blink" : "");
        report += line;
      }
    }
    if (rowDiffers && differences <= kMaxReported + Console::kColumns) {
      report += "  model    |" + Cp437RowAsUtf8(console.RowText(r)) + "|\n";
      report += "  terminal |" + Cp437RowAsUtf8(screen.RowText(r)) + "|\n";
    }
  }
  if (differences > kMaxReported)
    report += std::to_string(differences - kMaxReported) + " more cells differ\n";
  return report;
}

}  // namespace varn::test
