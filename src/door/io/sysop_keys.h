// The sysop's function keys, as the key wait hands them over: F1 the help
// line, F2 the chat, F7 and F8 five minutes more or less, F10 the caller put
// out; the other F keys do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace varn {

class SysopKeys {
 public:
  struct Actions {
    std::function<void()> toggleHelp;
    std::function<void()> chat;  // runs the chat to its end; may end the program
    std::function<void(std::int16_t minutes)> adjustTime;  // TimeLimit::kSysopStepMinutes, up or down
    std::function<void()> eject;  // ends the program
  };

  explicit SysopKeys(Actions actions) : actions_(std::move(actions)) {}

  // F<number> pressed, 1 for F1 to 10 for F10: the key it stands for to the
  // reader (Ctrl-C after a chat), 0 for none.
  std::uint8_t Press(int number);

  // The chat, with InChat true while it runs, whichever way it ends; F2 in it
  // opens no second one.
  void Chat();
  bool InChat() const { return inChat_; }
  // A fresh start: no chat open.
  void Reset() { inChat_ = false; }

 private:
  Actions actions_;
  bool inChat_ = false;
};

}  // namespace varn
