// The local side of the door's output: the console text (through the ANSI
// emulator while a picture shows), the hidden cursor when the local display is
// off, and the local colours (recorded even when MONO leaves the console's
// alone).
#pragma once

#include <cstdint>
#include <string_view>

#include "door/io/local_ansi_emulator.h"
#include "door/startup/door_config.h"
#include "platform/devices/console.h"

namespace varn {

class LocalScreen {
 public:
  LocalScreen(Console& console, const DoorConfig& config) : console_(console), config_(config), emulator_(console) {}

  Console& console() { return console_; }
  const Console& console() const { return console_; }
  bool DisplayOn() const { return !config_.LocalDisplayOff; }

  // What the caller is sent, on this screen: drawn when the display is on,
  // else the hidden cursor moved as the text would move it.
  void Show(std::string_view text) {
    if (DisplayOn()) {
      Draw(text);
    } else {
      HiddenMove(text);
    }
  }
  void ShowByte(std::uint8_t c);
  // A picture's block: with the display off the hidden cursor moves a byte at
  // a time, as the picture's bytes one by one would move it.
  void ShowBlock(std::string_view block);
  // Drawn whatever the display switch says.
  void Draw(std::string_view text) {
    if (emulation_) {
      emulator_.Emulate(text);
    } else {
      console_.Write(text);
    }
  }
  void HiddenMove(std::string_view text);

  // The local colours.
  void SetForeground(int colour) {
    if (config_.LocalColor) console_.TextColor(colour);
    foreground_ = colour;
  }
  void SetBackground(int colour) {
    if (config_.LocalColor) console_.TextBackground(colour);
    background_ = colour;
  }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  // Recorded only: the emulator already carried the colour out.
  void NoteColours(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
  }

  // A picture's text goes through the emulator, which stands for the caller's
  // terminal on this screen.
  bool Emulation() const { return emulation_; }
  void SetEmulation(bool on) { emulation_ = on; }
  LocalAnsiEmulator& emulator() { return emulator_; }
  const LocalAnsiEmulator& emulator() const { return emulator_; }

 private:
  Console& console_;
  const DoorConfig& config_;
  LocalAnsiEmulator emulator_;
  bool emulation_ = false;
  int foreground_ = 7;
  int background_ = 0;
};

}  // namespace varn
