// Every BBS drop-file reader, and LORD's INFO.<node>, on the same bytes: each
// reader either fills the caller record or ends the start-up its own way
// (StartupError, a run-time error), and the record keeps its limits.
// links: varn_door
#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/machine/program_end.h"
#include "support/fuzz_machine.h"

namespace {

// Every name a reader may look for, in the drop-file directory (the current one).
constexpr std::string_view kNames[] = {
    "DORINFO1.DEF", "DORINFO3.DEF", "CHAIN.TXT",  "INFO.BBS",   "CALLINFO.BBS",
    "DOOR.SYS",     "SFDOORS.DAT",  "JUMPER.DAT", "TRIBBS.SYS", "PCBOARD.SYS",
};

void CheckCaller(const varn::DoorConfig& config, const varn::CallerInfo& caller) {
  using varn::fuzz::Check;
  Check(caller.FirstName.size() <= varn::kMaxDoorText, "first name over its limit");
  Check(caller.LastName.size() <= varn::kMaxDoorText, "last name over its limit");
  Check(caller.TimeLeft <= static_cast<std::int32_t>(config.MaxTime), "time left beyond the maximum");
  Check(config.Node != 0, "node 0 left in place");
  for (const char c : caller.FirstName + caller.LastName)
    Check(c < 'a' || c > 'z', "a name not in upper case");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string contents(fuzz::AsText(data, size));
  fuzz::FuzzMachine fm;
  fm.machine->args() = {"3"};
  for (std::string_view name : kNames) fm.files->Put(name, contents);
  // Each BBS kind's reader in turn (the local logon excepted: it reads the
  // keyboard, not a file).
  for (int kind = 0; kind <= static_cast<int>(BbsKind::kTribbs); ++kind) {
    if (kind == static_cast<int>(BbsKind::kLocal)) continue;
    DoorConfig config;
    config.BbsType = static_cast<BbsKind>(kind);
    config.Node = 3;
    CallerInfo caller;
    try {
      LoadCallerInfo(*fm.machine, config, caller);
      CheckCaller(config, caller);
    } catch (const ProgramEnd&) {
    } catch (const RuntimeError&) {
    }
  }
  // LORD's own INFO.<node> comes first whatever the kind.
  fm.files->Put("INFO.3", contents);
  DoorConfig config;
  config.BbsType = BbsKind::kDoorSys;
  CallerInfo caller;
  try {
    LoadCallerInfo(*fm.machine, config, caller);
    CheckCaller(config, caller);
  } catch (const ProgramEnd&) {
  } catch (const RuntimeError&) {
  }
  return 0;
}
