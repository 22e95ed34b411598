// The PC keyboard buffer: bytes as ReadKey gives them, an extended key being a 0
// followed by its scan code (F1..F10 are 59..68).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace varn {

namespace scan {
constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                       kF9 = 67, kF10 = 68;
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                       kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}  // namespace scan

class Keyboard {
 public:
  void Push(std::uint8_t key) { keys_.push_back(key); }
  void Push(std::string_view keys);
  void PushExtended(std::uint8_t scanCode);
  bool KeyWaiting() const { return !keys_.empty(); }
  // Takes the next key; the caller makes sure one is waiting (Machine::ReadKey waits).
  std::uint8_t Take();
  std::size_t Pending() const { return keys_.size(); }
  void Clear() { keys_.clear(); }

 private:
  std::deque<std::uint8_t> keys_;
};

}  // namespace varn
