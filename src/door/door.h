// The door I/O layer: everything the game shows and every key it reads goes
// through here, to the caller (as ANSI through ComPort) and to the local
// console; plus the key wait, the time limit, the status line, sysop chat, and
// door start and stop. One object a run, owning the run's door records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/caller_info.h"
#include "door/door_config.h"

namespace varn {

class Machine;
class ComPort;
class LocalAnsiEmulator;

// The colours last told to the caller's terminal and to the local console.
struct TextAttr {
  int foreground = 7;
  int background = 0;
  int localForeground = 7;
  int localBackground = 0;
  int normalForeground = 7;
  int normalBackground = 0;
};

enum class MultitaskerKind : std::uint8_t {
  kNone = 0, kDesqview = 1, kWindows = 2, kOs2 = 3, kWindowsNt = 4, kDos5Network = 5, kDos5 = 6,
};

class Door {
 public:
  explicit Door(Machine& machine);  // runs the multitasker detection
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  Machine& machine() { return machine_; }
  DoorConfig& config() { return config_; }
  CallerInfo& caller() { return caller_; }
  TextAttr& textAttr() { return textAttr_; }
  ComPort& comPort() { return *comPort_; }

  std::string ProgramName;  // at most 60 characters
  MultitaskerKind multitasker = MultitaskerKind::kNone;

  // Output and colour.
  void DoorWrite(std::string_view text);
  void DoorWriteLn(std::string_view text = {});
  void DoorWriteChar(std::uint8_t c);
  void DoorClearScreen();
  void DoorClearEol();
  void DoorGotoXY(int column, int row);
  void DoorSetForeground(int colour);
  void DoorSetBackground(int colour);
  void DoorSetColour(int foreground, int background);
  void DoorShowFile(std::string_view name);
  void RemoteSend(std::string_view text);
  // The local console's cursor within the window.
  int WhereX() const;
  int WhereY() const;

  // Keys, time and carrier.
  std::uint8_t DoorReadKey();
  bool DoorKeyPressed();
  bool LastKeyFromCaller() const { return fromCaller_; }
  std::int16_t MinutesLeft();
  void GiveUpTimeSlice();

  // Status line and chat.
  void UpdateStatusLine();
  void ToggleHelpLine();
  void SysopChat();

  // Start and stop.
  void DoorStart(std::string_view controlFileName);
  bool DetectRip();
  void DoorShutdown();

 private:
  Machine& machine_;
  DoorConfig config_;
  CallerInfo caller_;
  TextAttr textAttr_;
  std::unique_ptr<ComPort> comPort_;
  bool fromCaller_ = false;
  // The rest of the layer's state is added by its implementation.
};

}  // namespace varn
