// The local console's ANSI emulator: carries out on the sysop's screen the
// colour, cursor and clear sequences of a picture file that the caller's own
// terminal interprets, with the fixed subset and the quirks of the DOS original
// (one- or two-digit numbers, moves off the screen skipped whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varn {

class Console;

class LocalAnsiEmulator {
 public:
  static constexpr std::size_t kMaxCollected = 255;

  explicit LocalAnsiEmulator(Console& console) : console_(console) {}

  void Emulate(std::uint8_t b);
  void Emulate(std::string_view text);
  // In escape off, collected text empty, bold and blink off. The colour index
  // and the saved position stay.
  void Reset();

  // A sequence that will never be finished (its picture was cut off) is
  // dropped without a trace; the colours and bold and blink stay.
  void DropSequence();

  bool InEscape() const { return inEscape_; }

 private:
  void CarryOut();
  void ApplyParameterList();
  void ApplyParameter(int n);
  void ApplyBoldBlink(int index);
  // One or two decimal digits at position pos of collected_, or -1 when there
  // is no digit there; digits gets how many were read.
  int NumberAt(std::size_t pos, std::size_t* digits = nullptr) const;
  int CursorCount() const;  // the number of A, B, C, D: 1 when missing
  void Abandon();

  Console& console_;
  bool inEscape_ = false;
  bool justAfterEsc_ = false;
  std::string collected_;
  bool bold_ = false;
  bool blink_ = false;
  int colourIndex_ = 0;
  int savedColumn_ = 0;
  int savedRow_ = 0;
  // Marks of the one sequence being carried out.
  bool markReset_ = false;
  bool markAttribute_ = false;
  bool markForeground_ = false;
  bool markBackground_ = false;
};

}  // namespace varn
