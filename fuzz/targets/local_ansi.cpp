// The local ANSI emulator on any picture bytes: the cursor never leaves the
// screen, and the screen comes out the same whether the bytes arrive at once,
// one by one, or cut anywhere (a file is shown in blocks, a caller's keys one
// at a time).
// links: varn_door
#include "door/io/local_ansi_emulator.h"
#include "platform/devices/console.h"
#include "support/fuzz_machine.h"

namespace {

bool SameScreen(const varn::Console& a, const varn::Console& b) {
  if (a.WhereX() != b.WhereX() || a.WhereY() != b.WhereY() || a.Attr() != b.Attr()) return false;
  for (int row = 1; row <= varn::Console::kRows; ++row)
    for (int column = 1; column <= varn::Console::kColumns; ++column)
      if (!(a.At(column, row) == b.At(column, row))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string_view text = fuzz::AsText(data, size);

  Console whole;
  LocalAnsiEmulator wholeAnsi(whole);
  wholeAnsi.Emulate(text);
  fuzz::Check(whole.WhereX() >= 1 && whole.WhereX() <= Console::kColumns, "cursor column off the screen");
  fuzz::Check(whole.WhereY() >= 1 && whole.WhereY() <= whole.WindowBottom() - whole.WindowTop() + 1,
              "cursor row off the window");

  Console bytes;
  LocalAnsiEmulator byteAnsi(bytes);
  for (const char c : text) byteAnsi.Emulate(static_cast<std::uint8_t>(c));
  fuzz::Check(SameScreen(whole, bytes), "byte by byte differs from all at once");

  Console cut;
  LocalAnsiEmulator cutAnsi(cut);
  const std::size_t at = size == 0 ? 0 : data[0] % (size + 1);
  cutAnsi.Emulate(text.substr(0, at));
  cutAnsi.Emulate(text.substr(at));
  fuzz::Check(SameScreen(whole, cut), "cut in two differs from all at once");
  return 0;
}
