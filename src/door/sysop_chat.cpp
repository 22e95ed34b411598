// The sysop's split chat in rows 19 to 24, shown to both sides through the door
// output, with the caller's words in yellow, the sysop's in light cyan, and a
// word wrap that carries the unfinished word to the next line.
#include <string>

#include "door/door.h"
#include "platform/ascii.h"

namespace varn {

namespace {
constexpr std::string_view kPrompt = "\xAF";  // the CP437 right guillemet
constexpr std::string_view kTitle = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr int kTitleRow = 19;
constexpr int kFirstChatRow = 20;
constexpr int kLastRow = 24;
constexpr int kLowerHalfRow = 22;
constexpr int kWrapAfterColumn = 75;
constexpr int kCallerColour = 14;
constexpr int kSysopColour = 11;

// Holds a flag at a value for the chat and puts the old value back on every
// way out, a carrier loss included.
struct ScopedFlag {
  bool& flag;
  bool previous;
  ScopedFlag(bool& f, bool value) : flag(f), previous(f) { flag = value; }
  ~ScopedFlag() { flag = previous; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;
};

// The local screen's text bypasses the emulator while this lives.
struct PlainLocalText {
  LocalScreen& screen;
  bool previous;
  explicit PlainLocalText(LocalScreen& s) : screen(s), previous(s.Emulation()) { screen.SetEmulation(false); }
  ~PlainLocalText() { screen.SetEmulation(previous); }
  PlainLocalText(const PlainLocalText&) = delete;
  PlainLocalText& operator=(const PlainLocalText&) = delete;
};
}  // namespace

void Door::ChatClearRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    DoorGotoXY(1, row);
    DoorClearEol();
  }
}

void Door::ChatLineBreak(bool newLine) {
  if (WhereY() == kLastRow) {
    ChatClearRows(kTitleRow, kLowerHalfRow - 1);
    DoorGotoXY(1, kTitleRow);
    DoorWrite(kPrompt);
  } else if (newLine) {
    DoorWriteLn();
  }
  if (WhereY() == kLowerHalfRow) {
    ChatClearRows(kLowerHalfRow, kLastRow);
    DoorGotoXY(1, kLowerHalfRow);
  }
}

void Door::SysopChat() {
  ScopedFlag chatting(inChat_, true);
  // A chat opened during a picture is the door's own text, not the picture's:
  // it bypasses the emulator, which keeps its state for the picture.
  const PlainLocalText plainText(screen_);
  DoorGotoXY(1, kTitleRow);
  DoorSetColour(0, 6);
  DoorWrite(kTitle);
  DoorClearEol();
  DoorSetColour(7, 0);
  ChatClearRows(kFirstChatRow, kLastRow);
  DoorGotoXY(1, kFirstChatRow);
  DoorWrite(kPrompt);
  DoorSetForeground(kSysopColour);

  bool lastFromCaller = false;
  int wrapColumn = 0;
  std::string word;
  std::uint8_t key = 0;
  do {
    key = DoorReadKey();
    if (keys_.LastKeyFromCaller() != lastFromCaller) {
      DoorSetForeground(keys_.LastKeyFromCaller() ? kCallerColour : kSysopColour);
      lastFromCaller = keys_.LastKeyFromCaller();
    }
    DoorWrite(std::string(1, static_cast<char>(key)));
    if (key == ascii::kBs) {
      DoorWrite(" \b");
      if (!word.empty()) word.pop_back();
    }
    if (key == ascii::kCr) {
      if (WhereY() > kLastRow - 1) {
        ChatLineBreak(false);
      } else {
        DoorWrite("\n");
        if (WhereY() == kLowerHalfRow) ChatLineBreak(false);
        DoorWrite(kPrompt);
      }
      wrapColumn = 0;
      word.clear();
    }
    if (key != ' ' && key != ascii::kBs && key != ascii::kCr) word.push_back(static_cast<char>(key));
    if (key == ' ') {
      wrapColumn = WhereX();
      word.clear();
    }
    if (WhereX() > kWrapAfterColumn) {
      if (wrapColumn == 0) {
        ChatLineBreak(true);
      } else {
        while (WhereX() > wrapColumn) DoorWrite("\b \b");
        ChatLineBreak(true);
        DoorWrite(word);
      }
    }
  } while (key != ascii::kEsc);
  DoorSetColour(7, 0);
  ChatClearRows(kTitleRow, kLastRow);
}

}  // namespace varn
