// The sysop's console as varn's --console-dump writes it, and its comparison
// with the caller's screen as an independent terminal renders it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn::test {

// The sysop's console as --console-dump writes it.
struct DumpedCell {
  std::uint8_t ch, attr;
};
inline std::optional<std::vector<std::vector<DumpedCell>>> ReadDump(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  const std::string text = ReadFileBytes(path);
  std::vector<std::vector<DumpedCell>> rows;
  std::size_t at = 0;
  for (int row = 0; row < 25; ++row) {
    if (at + 80 + 1 + 160 + 1 > text.size()) return std::nullopt;
    std::vector<DumpedCell> cells;
    for (int column = 0; column < 80; ++column) {
      cells.push_back(
          {static_cast<std::uint8_t>(text[at + column]),
           static_cast<std::uint8_t>(std::stoi(text.substr(at + 81 + 2 * column, 2), nullptr, 16))});
    }
    rows.push_back(cells);
    at += 80 + 1 + 160 + 1;
  }
  return rows;
}

// Rows 1-24 (the caller's 24-row terminal against the console's window); the
// colour of a blank cell's glyph is not compared, nobody can see it.
inline std::string Differences(const VtermScreen& screen, const std::vector<std::vector<DumpedCell>>& dump) {
  std::string out;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell s = screen.CellAt(column, row);
      const DumpedCell d = dump[row - 1][column - 1];
      const std::uint8_t dch = d.ch == 0 ? ' ' : d.ch;
      const bool blank = dch == ' ';
      if (s.ch != dch || s.bg != ((d.attr >> 4) & 7) ||
          (!blank && (s.fg != (d.attr & 15) || s.blink != ((d.attr & 0x80) != 0)))) {
        out += "row " + std::to_string(row) + " column " + std::to_string(column) + ": caller '" +
               std::string(1, static_cast<char>(s.ch)) + "' fg " + std::to_string(s.fg) + " bg " +
               std::to_string(s.bg) + ", console '" + std::string(1, static_cast<char>(dch)) + "' attr " +
               std::to_string(d.attr) + "\n";
        out += "  caller:  " + Cp437RowAsUtf8(screen.RowText(row)) + "\n";
        std::string console;
        for (const auto& cell : dump[row - 1]) console += static_cast<char>(cell.ch ? cell.ch : ' ');
        out += "  console: " + Cp437RowAsUtf8(console) + "\n";
        break;
      }
    }
  }
  return out;
}

}  // namespace varn::test
