// LORD's node control file and the door switches from any bytes: the first
// line of the input is the command line (split at blanks), the rest the
// control file. The settings keep their ranges, or start-up ends its own way.
// links: varn_door
#include "door/startup/door_config.h"
#include "platform/machine/program_end.h"
#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string_view text = fuzz::AsText(data, size);
  // Without a first line the whole input is the control file.
  const std::size_t end = text.find('\n');
  const bool hasCommandLine = end != std::string_view::npos && end < 128;
  fuzz::FuzzMachine fm;
  std::vector<std::string> args{"1"};
  if (hasCommandLine) {
    std::string word;
    for (const char c : text.substr(0, end)) {
      if (c == ' ' || c == '\t' || c == '\r') {
        if (!word.empty()) args.push_back(word);
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    if (!word.empty()) args.push_back(word);
  }
  fm.machine->args() = args;
  fm.files->Put("NODE1.DAT", std::string(hasCommandLine ? text.substr(end + 1) : text));
  DoorConfig config;
  try {
    ReadDoorControl(*fm.machine, config, "node1.dat");
  } catch (const ProgramEnd&) {
    return 0;
  } catch (const RuntimeError&) {
    return 0;
  }
  fuzz::Check(config.SysopFirstName.size() <= kMaxDoorText && config.SysopLastName.size() <= kMaxDoorText &&
                  config.BbsName.size() <= kMaxDoorText && config.DropFilePath.size() <= kMaxDoorText,
              "a text setting over its limit");
  fuzz::Check(config.DropFilePath.empty() || config.DropFilePath.back() == '\\',
              "a drop-file path that does not end in a separator");
  return 0;
}
