// A DoorTerminal for tests of the parts that draw and read through the door:
// text goes to a console of its own (so the cursor moves as the door's would),
// each colour and line call is written down, and the keys come from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/io/door_terminal.h"
#include "platform/devices/console.h"
#include "platform/text/numbers.h"

namespace varn::test {

class RecordingTerminal : public DoorTerminal {
 public:
  struct Key {
    std::uint8_t key;
    bool fromCaller;
  };

  explicit RecordingTerminal(Console& console) : console_(console) {}

  // The calls in order: "goto 1,19", "eol", "colour 7,0", "fg 11", "bg 1",
  // "ln", and "text" for each Write (its text in texts).
  std::vector<std::string> calls;
  std::string texts;
  // Runs when a key is asked for and the script has none left; with still
  // none after it, the key is ESC.
  std::function<void()> outOfKeys;
  void Type(std::string_view keys, bool fromCaller = false) {
    for (char c : keys) keys_.push_back({static_cast<std::uint8_t>(c), fromCaller});
  }

  void GotoXY(int column, int row) override {
    calls.push_back("goto " + DecimalText(column) + "," + DecimalText(row));
    console_.GotoXY(column, row);
  }
  void ClearEol() override {
    calls.push_back("eol");
    console_.ClearEol();
  }
  void SetColour(int foreground, int background) override {
    calls.push_back("colour " + DecimalText(foreground) + "," + DecimalText(background));
  }
  void SetForeground(int colour) override { calls.push_back("fg " + DecimalText(colour)); }
  void SetBackground(int colour) override { calls.push_back("bg " + DecimalText(colour)); }
  void Write(std::string_view text) override {
    calls.push_back("text");
    texts += text;
    console_.Write(text);
  }
  void WriteLn() override {
    calls.push_back("ln");
    console_.WriteLn();
  }
  int WhereX() const override { return console_.WhereX(); }
  int WhereY() const override { return console_.WhereY(); }
  std::uint8_t ReadKey() override {
    if (keys_.empty() && outOfKeys) outOfKeys();
    if (keys_.empty()) keys_.push_back({kEsc, false});
    const Key next = keys_.front();
    keys_.pop_front();
    fromCaller_ = next.fromCaller;
    return next.key;
  }
  bool LastKeyFromCaller() const override { return fromCaller_; }

 private:
  static constexpr std::uint8_t kEsc = 27;
  Console& console_;
  std::deque<Key> keys_;
  bool fromCaller_ = false;
};

}  // namespace varn::test
