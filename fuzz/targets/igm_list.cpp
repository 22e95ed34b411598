// 3RDPARTY.DAT from any bytes through the setup program's install and
// uninstall: neither crashes, and an install undone by an uninstall gives the
// list back line for line.
// links: varn_setup
#include "setup/igm_list.h"

#include "platform/machine/program_end.h"
#include "setup/setup_program.h"
#include "support/fuzz_machine.h"

namespace {

constexpr std::string_view kListPath = "/LORD/3RDPARTY.DAT";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string original(fuzz::AsText(data, size));
  // The scan and the search on their own, with a directory taken from the input.
  const std::vector<std::string> lines = ReadIgmLines(original);
  fuzz::Check(!lines.empty(), "no lines at all");
  for (const std::string& line : lines) fuzz::Check(line.size() <= 255, "a line over 255 characters");
  (void)ScanIgmLines(lines);
  (void)FindGameEntry(lines, lines.front());
  fuzz::Check(ReadIgmLines(IgmLinesText(lines)) == lines, "the list written back reads differently");

  fuzz::FuzzMachine fm;
  fm.files->Put(kListPath, original);
  // Enough answers for every <MORE> on the way.
  fm.machine->keyboard().Push(std::string(16, '\r'));
  SetupProgram setup(*fm.machine);
  setup.config() = {"Fuzz BBS", "Sysop", "/LORD", "/GAME"};
  try {
    setup.InstallIgm();
    const bool installed = *fm.files->Get(kListPath) != original;
    setup.UninstallIgm();
    if (installed)
      fuzz::Check(ReadIgmLines(*fm.files->Get(kListPath)) == lines,
                  "install then uninstall changed the list");
  } catch (const ProgramEnd&) {
    // The full list ends the program after its message: the list is untouched.
    fuzz::Check(*fm.files->Get(kListPath) == original, "a refused install changed the list");
  }
  return 0;
}
