// The sysop's split chat over a DoorTerminal: the title row, the prompt, the
// colour of whoever typed the key, the word wrap.
#include "door/io/sysop_chat.h"

#include <string>

#include "platform/text/ascii.h"

namespace varn {

namespace {
constexpr std::string_view kPrompt = "\xAF";  // the CP437 right guillemet
constexpr std::string_view kTitle = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr int kFirstChatRow = 20;
constexpr int kLowerHalfRow = 22;
constexpr int kWrapAfterColumn = 75;
constexpr int kCallerColour = 14;
constexpr int kSysopColour = 11;
}  // namespace

void SysopChat::ClearRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    terminal_.GotoXY(1, row);
    terminal_.ClearEol();
  }
}

void SysopChat::LineBreak(bool newLine) {
  if (terminal_.WhereY() == kLastRow) {
    ClearRows(kTitleRow, kLowerHalfRow - 1);
    terminal_.GotoXY(1, kTitleRow);
    terminal_.Write(kPrompt);
  } else if (newLine) {
    terminal_.WriteLn();
  }
  if (terminal_.WhereY() == kLowerHalfRow) {
    ClearRows(kLowerHalfRow, kLastRow);
    terminal_.GotoXY(1, kLowerHalfRow);
  }
}

void SysopChat::Run() {
  DoorTerminal& t = terminal_;
  t.GotoXY(1, kTitleRow);
  t.SetColour(0, 6);
  t.Write(kTitle);
  t.ClearEol();
  t.SetColour(7, 0);
  ClearRows(kFirstChatRow, kLastRow);
  t.GotoXY(1, kFirstChatRow);
  t.Write(kPrompt);
  t.SetForeground(kSysopColour);

  bool lastFromCaller = false;
  int wrapColumn = 0;
  std::string word;
  std::uint8_t key = 0;
  do {
    key = t.ReadKey();
    if (t.LastKeyFromCaller() != lastFromCaller) {
      t.SetForeground(t.LastKeyFromCaller() ? kCallerColour : kSysopColour);
      lastFromCaller = t.LastKeyFromCaller();
    }
    t.Write(std::string(1, static_cast<char>(key)));
    if (key == ascii::kBs) {
      t.Write(" \b");
      if (!word.empty()) word.pop_back();
    }
    if (key == ascii::kCr) {
      if (t.WhereY() > kLastRow - 1) {
        LineBreak(false);
      } else {
        t.Write("\n");
        if (t.WhereY() == kLowerHalfRow) LineBreak(false);
        t.Write(kPrompt);
      }
      wrapColumn = 0;
      word.clear();
    }
    if (key != ' ' && key != ascii::kBs && key != ascii::kCr) word.push_back(static_cast<char>(key));
    if (key == ' ') {
      wrapColumn = t.WhereX();
      word.clear();
    }
    if (t.WhereX() > kWrapAfterColumn) {
      if (wrapColumn == 0) {
        LineBreak(true);
      } else {
        while (t.WhereX() > wrapColumn) t.Write("\b \b");
        LineBreak(true);
        t.Write(word);
        // The new line holds no space yet: a word that runs on past column 75
        // breaks where it is rather than cutting this line back to a column
        // of the line above and writing itself again.
        wrapColumn = 0;
      }
    }
  } while (key != ascii::kEsc);
  t.SetColour(7, 0);
  ClearRows(kTitleRow, kLastRow);
}

}  // namespace varn
