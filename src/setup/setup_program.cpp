#include "setup/setup_program.h"

#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/runtime/text_file.h"
#include "platform/text/text_case.h"

namespace varn {

namespace {

constexpr std::size_t kSeparatorLength = 77;

constexpr std::string_view kCommandPrompt = "  |02Your Command, |0ASysop|02? : ";
constexpr std::string_view kAnswerPrompt = "  |02:|0A ";
constexpr std::string_view kNotFound = "VARN.CFG not found";
constexpr std::string_view kBbsNameLabel = "  |02BBS Name";
constexpr std::string_view kFirstSysopLabel = "  |02Sysops First and Last Name";
constexpr std::string_view kSysopLabel = "  |02Sysops Name";
constexpr std::string_view kLordDirectoryLabel =
    "  |02LORD Directory (|05No Trailing |0A\"\\\"|05 please|02)";
constexpr std::string_view kGameDirectoryLabel =
    "  |02Varnholt Directory (|05No Trailing |0A\"\\\"|05 please|02)";

// Stands in the menu's table for the separator line.
constexpr std::string_view kSeparatorMark = "\x01separator";

constexpr std::string_view kMainMenuLines[] = {
    "",
    "  |0FVarnholt - |02Configuration",
    kSeparatorMark,
    "  |02If you have any problems refer to VARN.DOC",
    "",
    "  |02[|05S|02]etup Config Files",
    "  |02[|05I|02]nstall VARN",
    "  |02[|05U|02]ninstall VARN",
    "  |02[|05E|02]xit",
    "",
    "  |05Configuration |08(? for menu)",
    "  |08(S,I,U)",
    "",
};

// One line of the Setup screen: the key, its label, and the field it edits.
struct SetupField {
  char key;
  std::string_view shown;  // followed directly by the value
  std::string_view label;  // asked before the new value
  std::string SetupConfig::*value;
};
constexpr SetupField kSetupFields[] = {
    {'A', "  |02[|05A|02] BBS Name            :|0A ", kBbsNameLabel, &SetupConfig::BbsName},
    {'B', "  |02[|05B|02] Sysops Name         :|0A ", kSysopLabel, &SetupConfig::SysopName},
    {'C', "  |02[|05C|02] LORD Directory      :|0A ", kLordDirectoryLabel, &SetupConfig::LordDirectory},
    {'D', "  |02[|05D|02] VARN Directory      :|0A ", kGameDirectoryLabel, &SetupConfig::GameDirectory},
};

constexpr std::string_view kSetupScreenTail[] = {
    "  |02[|05X|02] Save & Exit", "", "  |05Setup |08(? for menu) ", "  |08(A,B,C,D,X)", "",
};

std::string SeparatorText() {
  std::string text = "|0A";
  for (std::size_t i = 0; i < kSeparatorLength; ++i) text.push_back(i % 2 == 0 ? '-' : '=');
  return text;
}

}  // namespace

SetupProgram::SetupProgram(Machine& machine) : machine_(machine), console_(machine) {}

void SetupProgram::MainMenu() {
  for (;;) {
    LoadConfig();
    console_.ClearScreen();
    for (std::string_view line : kMainMenuLines) {
      if (line == kSeparatorMark) {
        WriteSeparatorLine();
      } else {
        console_.ConsoleWritePipeLine(line);
      }
    }
    console_.ConsoleWritePipeText(kCommandPrompt);
    commandKey_ = console_.ConsoleReadKey();

    // Each test looks at the key as it stands then: removal's pause replaces it.
    const auto is = [this](char letter) { return UpCase(static_cast<char>(commandKey_)) == letter; };
    if (is('E')) EndProgram(0);
    if (is('I')) {
      if (!ConfigPresent()) {
        console_.WritePlainLine(kNotFound);
        console_.ConsoleMorePrompt();
        FirstTimeEntry();
        EndProgram(0);
      }
      InstallIgm();
    }
    if (is('U')) {
      if (!ConfigPresent()) {
        console_.WritePlainLine(kNotFound);
        EndProgram(0);
      }
      UninstallIgm();
    }
    if (is('S')) SetupScreen();
    if (is('E')) EndProgram(0);  // an E given at the pause after a removal
  }
}

void SetupProgram::LoadConfig() {
  if (!ConfigPresent()) {
    console_.WritePlainLine(kNotFound);
    console_.ConsoleMorePrompt();
    FirstTimeEntry();
  }
  ReadConfig();
}

void SetupProgram::SaveConfig() { ReplaceFile(kSetupConfigFile, SetupConfigText(config_)); }

void SetupProgram::FirstTimeEntry() {
  console_.ConsoleWritePipeLine("");
  console_.ConsoleWritePipeLine("");
  console_.ConsoleWritePipeLine("  |0FVarnholt - |02Setup");
  WriteSeparatorLine();
  console_.ConsoleWritePipeLine("");
  config_.BbsName = AskValue(kBbsNameLabel);
  config_.SysopName = AskValue(kFirstSysopLabel);
  config_.LordDirectory = AskValue(kLordDirectoryLabel);
  config_.GameDirectory = AskValue(kGameDirectoryLabel);
  SaveConfig();
}

void SetupProgram::SetupScreen() {
  for (;;) {
    console_.ClearScreen();
    console_.ConsoleWritePipeLine("  |0FVarnholt - |02Setup");
    WriteSeparatorLine();
    console_.ConsoleWritePipeLine("  |02If you have any problems refer to VARN.DOC");
    console_.ConsoleWritePipeLine("");
    for (const SetupField& field : kSetupFields) {
      // The value's codes end with the value (the line is cut to 255 with its line end).
      console_.ConsoleWritePipeLineOf({field.shown, config_.*field.value});
    }
    for (std::string_view line : kSetupScreenTail) console_.ConsoleWritePipeLine(line);
    console_.ConsoleWritePipeText(kCommandPrompt);
    commandKey_ = console_.ConsoleReadKey();
    console_.ConsoleWritePipeLine("");

    const char key = UpCase(static_cast<char>(commandKey_));
    if (key == 'X') return;
    for (const SetupField& field : kSetupFields) {
      if (key != field.key) continue;
      config_.*field.value = AskValue(field.label);
      SaveConfig();
    }
    ReadConfig();
  }
}

std::optional<std::string> SetupProgram::ReadFile(std::string_view dosPath) {
  return ReadTextInput(machine_, dosPath, dosPath);
}

void SetupProgram::ReadConfig() {
  const std::optional<std::string> contents = ReadFile(kSetupConfigFile);
  if (!contents) RaiseRuntimeError(std::string(kSetupConfigFile), "file not found");
  config_ = ParseSetupConfig(*contents);
}

bool SetupProgram::ConfigPresent() {
  // A VARN.CFG the sysop cannot read is no first run: asking the questions
  // again would write new answers over the old ones.
  const OpenResult opened = machine_.files().TryOpen(kSetupConfigFile, OpenMode::kRead);
  if (opened.failure == OpenFailure::kRefused)
    RaiseRuntimeError(std::string(kSetupConfigFile), "cannot be opened: " + opened.reason);
  return opened.file != nullptr;
}

void SetupProgram::ReplaceFile(std::string_view dosPath, std::string_view contents) {
  // Written beside and renamed over, so a kill or a full disk mid-way leaves
  // the old file whole; a failure is never reported as done.
  if (!machine_.files().ReplaceWhole(dosPath, contents))
    RaiseRuntimeError(std::string(dosPath), "cannot be written (disk full or write-protected?)");
}

void SetupProgram::WriteSeparatorLine() { console_.ConsoleWritePipeLine(SeparatorText()); }

std::string SetupProgram::AskValue(std::string_view label) {
  console_.ConsoleWritePipeLine(label);
  console_.ConsoleWritePipeText(kAnswerPrompt);
  return console_.ConsoleReadLine();
}

}  // namespace varn
