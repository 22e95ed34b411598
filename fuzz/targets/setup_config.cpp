// VARN.CFG as the setup program and the game read it, from any bytes: values
// keep their limit, and what is written back reads back the same.
// links: varn_setup
#include "setup/setup_config.h"

#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const SetupConfig config = ParseSetupConfig(fuzz::AsText(data, size));
  for (const std::string* value :
       {&config.BbsName, &config.SysopName, &config.LordDirectory, &config.GameDirectory}) {
    fuzz::Check(value->size() <= 255, "a value longer than a line");
    fuzz::Check(value->find_first_of("\r\n\x1a") == std::string::npos, "a line end or Ctrl-Z inside a value");
  }
  fuzz::Check(ParseSetupConfig(SetupConfigText(config)) == config, "VARN.CFG written back reads differently");
  return 0;
}
