// VARNCFG, the sysop's setup program: the main menu, the VARN.CFG screens and
// the game's entry in LORD's list of in-game modules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "setup/console_writer.h"
#include "setup/setup_config.h"

namespace varn {

class File;
class Machine;

class SetupProgram {
 public:
  explicit SetupProgram(Machine& machine);

  // The program's main loop; returns only by ending the program.
  [[noreturn]] void MainMenu();

  // VARN.CFG into SetupConfig; asks for every value first when it is missing.
  void LoadConfig();
  // All four values to VARN.CFG, replacing it whole.
  void SaveConfig();
  void FirstTimeEntry();
  void SetupScreen();
  void InstallIgm();
  void UninstallIgm();

  const SetupConfig& config() const { return config_; }
  SetupConfig& config() { return config_; }
  std::uint8_t CommandKey() const { return commandKey_; }
  SetupConsole& console() { return console_; }

 private:
  // The file's contents, or nothing when it cannot be opened; a read that
  // fails after the open ends the program with a run-time error.
  std::optional<std::string> ReadFile(std::string_view dosPath);
  // VARN.CFG into SetupConfig; a missing file is a run-time error.
  void ReadConfig();
  bool ConfigPresent();
  void ReplaceFile(std::string_view dosPath, std::string_view contents);
  void WriteSeparatorLine();
  void WriteNotFoundLine();
  // A field's label as a line, the answer prompt, and the typed value.
  std::string AskValue(std::string_view label);

  Machine& machine_;
  SetupConsole console_;
  SetupConfig config_;
  std::uint8_t commandKey_ = 0;
};

}  // namespace varn
