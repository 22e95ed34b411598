// The sysop's split chat: rows 19 to 24, the sysop's words in light cyan and
// the caller's in yellow, a word wrap that carries the unfinished word to the
// next line, ESC to end it. It draws and reads through the door's DoorTerminal.
#pragma once

#include "door/io/door_terminal.h"

namespace varn {

class SysopChat {
 public:
  static constexpr int kTitleRow = 19;
  static constexpr int kLastRow = 24;

  explicit SysopChat(DoorTerminal& terminal) : terminal_(terminal) {}

  // The title, the cleared rows, the keys until ESC, then rows 19 to 24 cleared
  // in the normal colours.
  void Run();

 private:
  void ClearRows(int first, int last);
  // At row 24 the upper half starts again from row 19; entering row 22 clears
  // the lower half.
  void LineBreak(bool newLine);

  DoorTerminal& terminal_;
};

}  // namespace varn
