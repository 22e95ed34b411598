// The door's output to both sides and its key wait, as the parts that draw and
// read through the door see them (the sysop's chat, the start and the
// endings). The door gives its own calls behind it; a test gives a double.
#pragma once

#include <cstdint>
#include <string_view>

namespace varn {

class DoorTerminal {
 public:
  virtual ~DoorTerminal() = default;
  virtual void GotoXY(int column, int row) = 0;
  virtual void ClearEol() = 0;
  virtual void SetColour(int foreground, int background) = 0;
  virtual void SetForeground(int colour) = 0;
  virtual void SetBackground(int colour) = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void WriteLn() = 0;
  // The cursor, as the local console has it.
  virtual int WhereX() const = 0;
  virtual int WhereY() const = 0;
  // The next key, from either side; LastKeyFromCaller tells which.
  virtual std::uint8_t ReadKey() = 0;
  virtual bool LastKeyFromCaller() const = 0;
};

}  // namespace varn
