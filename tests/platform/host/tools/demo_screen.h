// The known screen that terminal_demo draws and the pty test expects: every
// glyph the console can hold under every attribute, a scrolled window, a
// cleared line end, the corner cells; then one line per key it reads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devices/console.h"

namespace varn::test {

inline void DrawDemoScreen(Console& console) {
  // Rows 1-4: byte b in attribute b (so all 16 colours, 8 backgrounds, blink).
  for (int b = 0; b < 256; ++b) {
    if (b == 7 || b == 8 || b == 10 || b == 13) continue;  // these act, they are never cells
    console.GotoXY(1 + b % 64, 1 + b / 64);
    console.SetAttr(static_cast<std::uint8_t>(b));
    console.WriteChar(static_cast<std::uint8_t>(b));
  }
  console.SetAttr(0x1E);
  console.GotoXY(1, 6);
  console.Write("Yellow on blue \xC9\xCD\xBB \xB0\xB1\xB2\xDB caf\x82 \x01\x02\x03");
  console.ClearEol();  // the rest of row 6 in blue
  // A window of rows 8-12 scrolled by two lines.
  console.SetWindow(8, 12);
  console.SetAttr(0x0A);
  for (int i = 1; i <= 7; ++i) {
    console.Write("window line " + std::to_string(i));
    if (i < 7) console.WriteLn();
  }
  console.SetWindow(1, 25);
  // Column 80 of row 24 and the bottom right corner.
  console.GotoXY(80, 24);
  console.SetAttr(0xCF);
  console.Write("*");  // wraps to row 25, column 1
  console.GotoXY(80, 25);
  console.SetAttr(0x70);
  console.SetWindow(1, 24);
  console.GotoXY(1, 16);
  console.SetAttr(0x07);
  console.Write("Keys:");
}

// A key read by the demo, shown in rows 17-21 (a scrolling window).
inline void ShowKey(Console& console, std::uint8_t key) {
  console.SetWindow(17, 21);
  console.GotoXY(1, 5);
  console.SetAttr(0x0B);
  console.WriteLn();
  console.Write("key " + std::to_string(key));
  console.SetWindow(1, 24);
  console.GotoXY(7, 16);
}

}  // namespace varn::test
