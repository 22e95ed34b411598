#include "platform/host/console_dump.h"

#include "platform/devices/console.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace varn::host {

std::string ConsoleDumpText(const Console& console) {
  std::string text;
  for (int row = 1; row <= Console::kRows; ++row) {
    std::string attrs;
    for (int column = 1; column <= Console::kColumns; ++column) {
      const Cell& cell = console.At(column, row);
      text += static_cast<char>(cell.ch);
      attrs += HexText(cell.attr, 2);
    }
    text += '\t' + attrs + '\n';
  }
  return text;
}

void ConsoleDump::Flush() {
  const Console& console = machine_.console();
  if (console.Generation() == written_) return;
  written_ = console.Generation();
  machine_.files().ReplaceWhole(path_, ConsoleDumpText(console));
}

}  // namespace varn::host
