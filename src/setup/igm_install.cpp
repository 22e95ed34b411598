// Adding the game to LORD's list of in-game modules and taking it away again.
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "setup/igm_list.h"
#include "setup/setup_program.h"

namespace varn {

// LORD's directory is a value: its codes end with it, so a directory that ends
// in "|" still shows the file's name after it. The name is joined as the path
// that was tried is, so the sysop reads the file that was looked for.
void SetupProgram::WriteNotFoundLine() {
  const std::string name = DirectorySeparator(config_.LordDirectory) + std::string(kIgmListMessageName);
  console_.ConsoleWritePipeLineOf({"  |0A", config_.LordDirectory, name, " not found"});
}

void SetupProgram::InstallIgm() {
  const std::string path = JoinDirectory(config_.LordDirectory, kIgmListFile);
  const std::optional<std::string> contents = ReadFile(path);
  if (!contents) {
    console_.WritePlainLine("");
    WriteNotFoundLine();
    console_.ConsoleMorePrompt();
    return;
  }
  std::vector<std::string> lines = ReadIgmLines(*contents);
  const IgmScan scan = ScanIgmLines(lines);
  if (scan.installed) {
    console_.ConsoleWritePipeLine("  |0AVARN is already installed!");
    console_.ConsoleMorePrompt();
    return;
  }
  if (scan.counted > kMaxCountedIgmLines) {
    console_.ClearScreen();
    console_.WritePlainLine("The limit of IGMs is 9.  Please remove one to install this.");
    console_.ConsoleMorePrompt();
    console_.WritePlainLine("");
    EndProgram(0);
  }
  lines.push_back(IgmProgramLine(config_.GameDirectory));
  lines.emplace_back(kIgmNameLine);
  ReplaceFile(path, IgmLinesText(lines));
  console_.ConsoleWritePipeLine("|0AVarnholt has been installed!");
  console_.ConsoleMorePrompt();
  console_.WritePlainLine("");
}

void SetupProgram::UninstallIgm() {
  const std::string path = JoinDirectory(config_.LordDirectory, kIgmListFile);
  const std::optional<std::string> contents = ReadFile(path);
  if (!contents) {
    console_.ConsoleWritePipeLine("");
    WriteNotFoundLine();
    console_.ConsoleMorePrompt();
    return;
  }
  std::vector<std::string> lines = ReadIgmLines(*contents);
  const std::optional<std::size_t> found = FindGameEntry(lines, config_.GameDirectory);
  if (!found) {
    console_.ConsoleWritePipeLine("|0AVarnholt hasnt been installed yet!");
    console_.ConsoleMorePrompt();
    return;
  }
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(*found);
  lines.erase(first, *found + 1 < lines.size() ? first + 2 : first + 1);
  ReplaceFile(path, IgmLinesText(lines));
  console_.ConsoleWritePipeLine("  |0AUninstalled!");
  console_.ConsoleWritePipeLine("|02<MORE>");
  commandKey_ = console_.ConsoleReadKey();
}

}  // namespace varn
