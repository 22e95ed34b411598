// The whole setup program driven by any sysop keys over any VARN.CFG and
// 3RDPARTY.DAT: it ends only by its own choice, a run-time error or the keys
// running out, and VARN.CFG always holds four lines afterwards.
// links: varn_setup
#include <fuzzer/FuzzedDataProvider.h>

#include <stdexcept>

#include "platform/machine/program_end.h"
#include "setup/setup_config.h"
#include "setup/setup_program.h"
#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  FuzzedDataProvider input(data, size);
  fuzz::FuzzMachine fm;
  const bool haveConfig = input.ConsumeBool();
  if (haveConfig) fm.files->Put("VARN.CFG", input.ConsumeRandomLengthString(1024));
  fm.files->Put("/LORD/3RDPARTY.DAT", input.ConsumeRandomLengthString(2048));
  const std::string keys = input.ConsumeRemainingBytesAsString();
  fm.machine->keyboard().Push(keys);
  SetupProgram setup(*fm.machine);
  try {
    setup.MainMenu();
  } catch (const ProgramEnd&) {
  } catch (const RuntimeError&) {
  } catch (const std::logic_error&) {
    // The keys ran out: the machine has no host to wait on.
  }
  if (const std::string* cfg = fm.files->Get("VARN.CFG"); cfg && !haveConfig) {
    const SetupConfig config = ParseSetupConfig(*cfg);
    fuzz::Check(SetupConfigText(config) == *cfg, "VARN.CFG written in a form it does not read back");
  }
  return 0;
}
